/*
 * Plays a recording back as the scanner: loading checks the options and keeps the recording in
 * them, and the device then answers the tool's commands from it in order. Each command must equal
 * the next recorded one byte for byte. The first that differs, or comes after the end, is reported
 * once, and from then on each reply is empty. The position only moves forward, so the order of
 * calls decides which answers come.
 */
#include "sim/replay.h"

#include "sim/command_log.h"
#include "sim/device.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// A recorded time in whole milliseconds, divided by the speed; a day at most.
std::chrono::milliseconds Scaled(std::chrono::microseconds recorded, double speed) {
  const double ms = static_cast<double>(recorded.count()) / 1000.0 / speed;
  constexpr double kDay = 24.0 * 3600 * 1000;
  // Rounded up, so a short wait does not vanish: 1500 microseconds at speed 2 are 0.75 ms and
  // become 1. Clamping comes before the cast to keep the value in the integer's range.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(std::clamp(ms, 0.0, kDay))));
}

} // namespace

std::string PrintableBytes(std::string_view bytes, std::size_t limit) {
  // The limit counts raw bytes before escaping, so the text can be longer than the limit.
  std::string text = EscapedBytes(bytes.substr(0, limit));
  if (bytes.size() > limit) {
    text += "... (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text;
}

bool LoadReplay(Options& options, std::vector<std::string>* summary, std::string* error) {
  if (options.replayPath.empty()) {
    // Noticed only by its value: a speed given explicitly but equal to the default passes.
    if (options.replaySpeed != Options{}.replaySpeed) {
      *error = "--replay-speed needs --replay";
      return false;
    }
    return true;
  }
  if (const auto key = AnswerOptionInUse(options)) {
    *error = "--" + *key + " cannot go with --replay: the recording gives the answers";
    return false;
  }
  auto recording = std::make_shared<Recording>();
  if (!LoadRecording(options.replayPath, recording.get(), error)) {
    return false;
  }
  int absences = 0;
  for (const RecordedCommand& c : recording->commands) {
    absences += c.leaves ? 1 : 0;
  }
  summary->push_back("replaying " + options.replayPath + ": " + std::to_string(recording->commands.size()) +
                     " commands, " + std::to_string(absences) + " times away, " +
                     (recording->descriptors.empty() ? "no descriptors" : "its descriptors"));
  for (const std::string& note : recording->notes) {
    summary->push_back("replay: " + note);
  }
  // Set only once everything has succeeded; a failed load leaves options.replay as it was.
  options.replay = std::move(recording);
  return true;
}

ReplayDevice::ReplayDevice(std::shared_ptr<const Recording> recording, double speed)
    : recording_(std::move(recording)), speed_(speed) {}

Reply ReplayDevice::Diverge(std::size_t number, std::string_view expected, std::string_view received,
                            bool pastEnd) {
  diverged_ = true;
  Reply reply;
  if (pastEnd) {
    reply.problem = "replay: command " + std::to_string(number) +
                    " is past the recording's end, received \"" + PrintableBytes(received) +
                    "\"; answering nothing more";
  } else {
    reply.problem = "replay: command " + std::to_string(number) + " differs from the recording: expected \"" +
                    PrintableBytes(expected) + "\", received \"" + PrintableBytes(received) +
                    "\"; answering nothing more";
  }
  return reply;
}

Reply ReplayDevice::Handle(std::string_view command) {
  if (diverged_) {
    return Reply{};
  }
  const auto& commands = recording_->commands;
  while (next_ < commands.size() && commands[next_].undelivered) {
    ++next_;
  }
  if (next_ >= commands.size()) {
    return Diverge(next_ + 1, {}, command, true);
  }
  // Moving on before the comparison makes next_ the command's number counted from 1, as the
  // message needs it.
  const RecordedCommand& recorded = commands[next_++];
  if (recorded.bytes != command) {
    return Diverge(next_, recorded.bytes, command, false);
  }
  ++played_;
  Reply reply;
  // Starts at a value that means "no delay placed yet". For a packet, a time-out and a packet
  // after 900 ms it starts at 3; the late packet lowers it to 1 and sets the delay to 900 ms.
  // Later packets then no longer pass the test, so only the first late one is delayed.
  reply.delayBefore = recorded.answers.size();
  bool silence = false;
  for (const RecordedAnswer& a : recorded.answers) {
    if (a.kind == RecordedAnswer::Kind::kNothing) {
      silence = true;
      continue;
    }
    if (a.kind == RecordedAnswer::Kind::kFailed) {
      // Packets before the failure are still sent; recorded answers after it are dropped.
      reply.stall = true;
      reply.close = true;
      break;
    }
    if (a.kind == RecordedAnswer::Kind::kGone) {
      break;
    }
    // A packet after a time-out came late: as late as recorded, so that the
    // tool's read that timed out times out again. The tool's own waits do
    // not scale with the replay's speed.
    if (silence && reply.delayBefore > reply.packets.size()) {
      reply.delayBefore = reply.packets.size();
      reply.delay = Scaled(a.after, 1);
    }
    reply.packets.push_back(a.bytes);
  }
  if (reply.delayBefore > reply.packets.size()) {
    reply.delayBefore = reply.packets.size();
  }
  if (next_ == commands.size()) {
    reply.event = "replay: the last recorded command (" + std::to_string(next_) + ") answered";
  }
  if (recorded.leaves) {
    reply.restart = true;
    reply.comeBack = recorded.backAfter ? ComeBack::kAfterDelay : ComeBack::kNever;
    if (recorded.backAfter) {
      // Time away does scale with the speed: 3 seconds at speed 2 become 1500 ms.
      reply.comeBackDelay = Scaled(*recorded.backAfter, speed_);
    }
  }
  return reply;
}

} // namespace sim
