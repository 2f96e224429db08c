/*
 * Makes the session's recorder, gives it the program, system and firmware facts, and keeps it
 * installed in the transport for as long as the object lives. The vendor id and its source are
 * settled later, so the recorder fetches them through a callback. Failures come back through Off,
 * which logs them and passes them to the handler given to TellBy. One lock guards the handler and
 * the vendor source, which the setters and these callbacks share.
 */
#include "app/session_recording.h"

#include "diag/errlog.h"
#include "platform/app_files.h"
#include "platform/process_facts.h"
#include "resources/texts.h"
#include "transport/recording_hooks.h"
#include "transport/tqcommio.h"
#include "update/image_check.h"
#include "update/targets.h"

#include <cstdio>

namespace {

constexpr char kAppFolder[] = "rv38-update";

// "V16  sha256 0f3a…": the carried image's version and its SHA-256.
std::string ImageFact(const char* version, int image) {
  std::string text = version;
  // Cuts the blanks at the end, "V16  " to "V16". With nothing but blanks, npos + 1 wraps to 0 and
  // the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "  sha256 " + std::string(update::BuiltImageDigest(image));
}

recording::SessionFacts FactsOf(std::string program) {
  recording::SessionFacts facts;
  facts.program = std::move(program);
  facts.version = TQ_VERSION;
  facts.system = platform::SystemDescription();
  const TargetVersion& carried = TargetVersionTable[0];
  facts.comments.emplace_back("firmware1", ImageFact(carried.firmware1Version, 1));
  facts.comments.emplace_back("firmware2", ImageFact(carried.firmware2Version, 2));
  return facts;
}

} // namespace

std::string RecordingOffText(recording::OffReason why) {
  switch (why) {
  case recording::OffReason::kNoFolder:
    return texts::console::kRecordingNoFolder;
  case recording::OffReason::kNotRegular:
    return texts::console::kHistoryNotRegular;
  case recording::OffReason::kNotPermitted:
    return texts::console::kHistoryNoPermission;
  case recording::OffReason::kNoSpace:
    return texts::console::kRecordingNoSpace;
  case recording::OffReason::kOther:
    break;
  }
  return texts::console::kRecordingFailed;
}

std::string SessionRecording::DefaultFolder() {
  return platform::UserAppFilePath("recordings", platform::AppFileKind::kState, kAppFolder);
}

// Both callbacks capture `this`, so the object must stay where it was made; copying is deleted.
// recorder_ is declared last, so the lock, handler and vendor source that the callbacks use are
// built before it and destroyed after it.
SessionRecording::SessionRecording(std::string program, std::string folder)
    : recorder_(WithVendor(FactsOf(std::move(program))), std::move(folder),
                [this](const std::string& path, recording::OffReason why) { Off(path, why); }) {
  tqcommio::UseRecorder(&recorder_);
}

SessionRecording::~SessionRecording() {
  // Runs before recorder_ is destroyed, so the transport keeps no dangling pointer. A recorder
  // installed since then is left in place.
  if (tqcommio::CurrentRecorder() == &recorder_) {
    tqcommio::UseRecorder(nullptr);
  }
}

recording::SessionFacts SessionRecording::WithVendor(recording::SessionFacts facts) {
  // Asked when the file is made, once start-up has settled the vendor id.
  facts.late = [this] {
    char id[16];
    std::snprintf(id, sizeof id, "0x%04x", static_cast<unsigned>(TqCommIo_VendorId()));
    std::string source;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      source = vendorSource_;
    }
    // Gives, for example, "0x0012 (build)"; "build" is the source until VendorFrom is called.
    return std::vector<std::pair<std::string, std::string>>{
        {"vendor-id", std::string(id) + " (" + source + ")"}};
  };
  return facts;
}

void SessionRecording::TellBy(Tell tell) {
  const std::lock_guard<std::mutex> hold(lock_);
  tell_ = std::move(tell);
}

void SessionRecording::VendorFrom(const VendorSetting& setting) {
  const std::lock_guard<std::mutex> hold(lock_);
  vendorSource_ = VendorSourceWord(setting.source);
  if (!setting.file.empty()) {
    vendorSource_ += " " + setting.file;
  }
}

void SessionRecording::End(std::string_view reason, int exitStatus) {
  recorder_.End(reason, exitStatus);
}

void SessionRecording::End(int exitStatus) {
  recorder_.End(exitStatus);
}

void SessionRecording::Off(const std::string& path, recording::OffReason why) {
  const std::string text = RecordingOffText(why);
  ErrLog_Printf(TqCommIo_LogModule(), "Recording - not written: %s: %s", path.c_str(),
                recording::OffWord(why));
  // Copied under the lock but called outside it, so the handler may itself call TellBy or
  // VendorFrom without a deadlock.
  Tell tell;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    tell = tell_;
  }
  if (tell) {
    tell(path, text, recording::OffWord(why));
  }
}
