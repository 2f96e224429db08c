#pragma once

#include "platform/types.h"
#include "update/run_user.h"

#include <atomic>

class CDialog;
class CProgressCtrl;
class SessionHistory;

// The main dialog as the user of an update run: the buttons, the Close item,
// the status line, the bar, the version columns and the boxes it owns.
class DialogRunUser final : public update::RunUser {
public:
  // busy mirrors the run's busy state for the dialog; with guardWrites a
  // confirmed run holds a CWriteGuard.
  // history, when given, learns when the write begins and what was read back.
  DialogRunUser(CDialog& dialog, CProgressCtrl& bar, std::atomic<bool>& busy, platform::HMODULE logModule,
                bool guardWrites, SessionHistory* history = nullptr) noexcept
      : dialog_(dialog), bar_(bar), busy_(busy), logModule_(logModule), guardWrites_(guardWrites),
        history_(history) {}

  bool Confirm(const char* warning) override;
  void SetControls(update::RunControls controls) override;
  void SetBusy(bool busy) override { busy_ = busy; }
  void PhaseBegins(const tq::RunPhase& phase) override;
  void SetStatus(const char* text) override;
  void Succeeded() override;
  void SetProgress(unsigned pos) override;
  void ShowError(const char* text) override;
  void ShowStatusMessage(const StatusMessage& message) override;
  void ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) override;
  void ShowReadBack(const char* captionBefore, const char* captionAfter, const TQ_DV_INFO& info) override;
  std::unique_ptr<update::RunGuard> GuardRun() override;
  bool WriteBegins() override;
  void WriteEnded(const update::RunResult& result) override;
  platform::HMODULE LogModule() const override { return logModule_; }

private:
  void EnableClose(bool enable);

  CDialog& dialog_;
  CProgressCtrl& bar_;
  std::atomic<bool>& busy_;
  const platform::HMODULE logModule_;
  const bool guardWrites_;
  SessionHistory* const history_;
};
