/*
 * Builds up one history entry over a session and writes it when writing begins and again when the
 * session ends. ScannerOpened has to come first: without it WritingBegins refuses and Ended writes
 * nothing. Once Ended has run, the entry is closed for good. The public methods take the lock,
 * Leaving by way of Ended, and Write relies on its caller holding it.
 */
#include "app/session_history.h"

#include "app/program_name.h"
#include "diag/errlog.h"
#include "platform/inert_text.h"
#include "platform/own_file.h"
#include "platform/terminal.h"
#include "resources/texts.h"
#include "transport/recording/recorder.h"
#include "transport/recording_hooks.h"

#include <ostream>

SessionHistory::SessionHistory(platform::HMODULE logModule)
    : logModule_(logModule), writer_(update::HistoryPath()) {}

void SessionHistory::ScannerOpened(const char* devicePath) {
  const std::lock_guard<std::mutex> hold(lock_);
  reached_ = true;
  entry_.time = update::LocalTimeText();
  entry_.program = OwnProgramName();
  // Assigning a null pointer to a std::string is undefined, so a missing path becomes an empty
  // one.
  entry_.device = devicePath != nullptr ? devicePath : "";
}

void SessionHistory::ScannerRead(const TQ_DV_INFO& info) {
  const std::lock_guard<std::mutex> hold(lock_);
  update::SetScanner(entry_, info);
}

void SessionHistory::ReadBack(const TQ_DV_INFO& info) {
  const std::lock_guard<std::mutex> hold(lock_);
  entry_.after = update::VersionsOf(info);
}

bool SessionHistory::WritingBegins() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!reached_ || ended_) {
    return false;
  }
  // Replaces the time of the open: for a write, the entry counts from here.
  entry_.time = update::LocalTimeText();
  // A failed start leaves wrote_ false, so Ended then sets no end time.
  wrote_ = Write(true);
  return wrote_;
}

void SessionHistory::Ended(tq::Outcome outcome, std::optional<std::uint32_t> status,
                           const update::RunResult* run) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!reached_ || ended_) {
    return;
  }
  // Set before anything is written, so a later Leaving neither changes the outcome nor repeats a
  // failed write.
  ended_ = true;
  entry_.outcome = tq::OutcomeWord(outcome);
  // The windowed tool's recording ends with this reason.
  if (recording::Recorder* recorder = tqcommio::CurrentRecorder()) {
    recorder->SetReason(tq::OutcomeWord(outcome));
  }
  entry_.status = status;
  if (run != nullptr && run->identityUnchecked) {
    entry_.problem = update::kIdentityUnchecked;
    entry_.fate1 = update::FateWord(run->fates[0]);
    entry_.fate2 = update::FateWord(run->fates[1]);
  }
  if (wrote_) {
    entry_.ended = update::LocalTimeText();
  }
  // Named only when it is there to be read.
  const std::string log = ErrLog_FilePath(logModule_);
  if (!log.empty() && platform::OwnFile::OpenForReading(log)) {
    entry_.log = log;
  }
  Write(false);
}

void SessionHistory::Leaving() {
  // Takes no lock here: Ended locks the same mutex, which is not recursive.
  Ended(tq::Outcome::Cancelled, std::nullopt);
}

bool SessionHistory::Write(bool begin) {
  const bool written = begin ? writer_.Begin(entry_) : writer_.Finish(entry_);
  if (!written && !told_) {
    // Once: the session goes on without a history.
    told_ = true;
    platform::TextStream(platform::StdStream::Err)
        << platform::InertText(texts::Fill(texts::console::kHistoryUnwritable,
                                           {entry_.program, update::HistoryPath(), writer_.Failure()}))
        << std::flush;
    ErrLog_Printf(logModule_, "History - not written: %s", writer_.Failure().c_str());
  }
  return written;
}
