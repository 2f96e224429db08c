#pragma once

#include "sim/options.h"
#include "sim/recording.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Reply;

// The scanner as a recording shows it: each command the tool sends must be
// the next one recorded, and gets the recorded answers. The first command
// that differs (or comes after the recording's end) is told once, and from
// then on the scanner answers nothing.
class ReplayDevice {
public:
  // speed divides the recorded absences (restarts); it is above 0.
  ReplayDevice(std::shared_ptr<const Recording> recording, double speed);

  Reply Handle(std::string_view command);

  // Recorded commands played so far.
  std::size_t Played() const { return played_; }
  bool Diverged() const { return diverged_; }

private:
  Reply Diverge(std::size_t number, std::string_view expected, std::string_view received, bool pastEnd);

  std::shared_ptr<const Recording> recording_;
  double speed_;
  std::size_t next_ = 0;   // index of the next recorded command
  std::size_t played_ = 0; // commands answered
  bool diverged_ = false;
};

// With Options::replayPath: refuses the options that shape the answers, reads
// the recording into Options::replay and says in `summary` what it holds and
// what of it cannot be played. False, with a message, when it cannot be used.
bool LoadReplay(Options& options, std::vector<std::string>* summary, std::string* error);

// A command for a message: at most `limit` bytes, escaped as the command log does.
std::string PrintableBytes(std::string_view bytes, std::size_t limit = 64);

} // namespace sim
