#pragma once

#include "sim/pcapng.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A recording (docs/recordings.md) read as the scanner's part in it: each
// command the tool sent, what the scanner answered, and where it went away
// and for how long.
namespace sim {

// One IN completion after a command.
struct RecordedAnswer {
  enum class Kind {
    kPacket,  // the bytes came
    kNothing, // timed out or cancelled: nothing came
    kGone,    // the device was gone (unplugged)
    kFailed,  // failed otherwise (the endpoint halted, say)
  };
  Kind kind = Kind::kPacket;
  std::string bytes;
  // From the command's submission to this completion.
  std::chrono::microseconds after{0};
};

struct RecordedCommand {
  std::string bytes;
  std::vector<RecordedAnswer> answers;
  // The scanner was gone before this command reached it (its OUT transfer
  // failed so): the replay does not expect it.
  bool undelivered = false;
  // After its answers the scanner goes away (a restart, an unplug) and comes
  // back after this long, or never.
  bool leaves = false;
  std::optional<std::chrono::microseconds> backAfter;
};

struct Recording {
  std::vector<std::string> facts; // the section's "key: value" comments
  std::vector<RecordedCommand> commands;
  // The device and configuration descriptors as recorded at the first open
  // of a USB scanner; empty when there are none (or they make no sense).
  std::vector<std::uint8_t> descriptors;
  // What the replay cannot play as recorded, and where the reader stopped.
  std::vector<std::string> notes;
};

// Commands after whose answer the scanner restarts when the tool then closes it.
inline constexpr std::string_view kRestartCommands[] = {"DD"};

Recording RecordingOf(const PcapngFile& file);
// False, with a message, when the file cannot be read or holds no command.
bool LoadRecording(const std::string& path, Recording* recording, std::string* error);

} // namespace sim
