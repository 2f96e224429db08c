#pragma once

#include "device/info.h"
#include "platform/types.h"
#include "resources/outcome.h"
#include "update/history_file.h"
#include "update/run_user.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The main dialog's share of the update history: what it learnt of the
// scanner, the moment writing begins, and one entry when the session ends
// (or, for a write, when the run ends). Sessions that never reached a
// scanner leave no entry. Called from the dialog's and the worker's threads,
// one at a time (the busy rules), and locked anyway.
class SessionHistory {
public:
  // logModule: the error log of the session (-1 none), named in the entry
  // when it was written.
  explicit SessionHistory(platform::HMODULE logModule);

  // The scanner at devicePath was opened.
  void ScannerOpened(const char* devicePath);
  // Its record was read.
  void ScannerRead(const TQ_DV_INFO& info);
  // The versions read back after an update.
  void ReadBack(const TQ_DV_INFO& info);
  // The first command of a write is about to go out: false when its start
  // could not be put on record (then nothing may be sent).
  bool WritingBegins();
  // The session (or its run) ended so; nothing after the first call. `run`:
  // what the run knows beyond its status.
  void Ended(tq::Outcome outcome, std::optional<std::uint32_t> status,
             const update::RunResult* run = nullptr);
  // Ended(Cancelled) for a session that reached a scanner and ended no other
  // way: the user left without updating.
  void Leaving();

private:
  bool Write(bool begin);

  std::mutex lock_;
  const platform::HMODULE logModule_;
  update::HistoryWriter writer_;
  update::HistoryEntry entry_;
  bool reached_ = false;
  bool ended_ = false;
  bool wrote_ = false; // writing began
  bool told_ = false;  // a failure to keep the history was told
};
