#pragma once

#include "app/vendor_setting.h"
#include "transport/recording/recorder.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// The session's recording of its exchange with the scanner
// (docs/recordings.md), always on: made by the program's main once its
// context is, installed in the transport for as long as it lives, told the
// facts only start-up learns and the session's end. A recording that cannot
// be kept is told once (the error log, and whatever the front end adds) and
// never stops the session.
class SessionRecording {
public:
  // path: the file (or its folder); why: for a person; word: for scripts.
  using Tell = std::function<void(const std::string& path, const std::string& why, const char* word)>;

  // In <state folder>/rv38-update/recordings; folder: another one (tests, benchmarks).
  explicit SessionRecording(std::string program, std::string folder = DefaultFolder());
  ~SessionRecording();
  SessionRecording(const SessionRecording&) = delete;
  SessionRecording& operator=(const SessionRecording&) = delete;

  static std::string DefaultFolder();

  // What the front end does besides the error log's line.
  void TellBy(Tell tell);
  // The vendor id in effect came from there.
  void VendorFrom(const VendorSetting& setting);
  // The session ended so; the file is finished.
  void End(std::string_view reason, int exitStatus);
  // With the reason the session gave (SessionHistory), for the windowed tool.
  void End(int exitStatus);

  // The file, once made.
  std::string path() const { return recorder_.path(); }
  recording::Recorder& recorder() { return recorder_; }

private:
  void Off(const std::string& path, recording::OffReason why);
  recording::SessionFacts WithVendor(recording::SessionFacts facts);

  mutable std::mutex lock_;
  Tell tell_;
  std::string vendorSource_ = "build";
  recording::Recorder recorder_;
};

// The person's words for why a recording is off.
std::string RecordingOffText(recording::OffReason why);
