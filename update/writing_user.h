#pragma once

#include "update/run_user.h"

#include <memory>

namespace update {

// The user of a run as the run itself talks to it: the front end's user, and
// the guard the front end holds while the scanner is written. The writing
// ends, and with it the guard, once the scanner has answered the run's last
// command: the run says so (EndWriting), and any box shown after the OK ends
// it first, since such a box follows the run's last command and may wait for
// a person as long as nobody answers it.
class WritingUser final : public RunUser {
public:
  explicit WritingUser(RunUser& user) noexcept : user_(user) {}

  // The user's OK: the front end's guard is taken.
  void BeginWriting() { guard_ = user_.GuardRun(); }
  // Nothing more goes to the scanner in this run: the guard goes.
  void EndWriting() noexcept { guard_.reset(); }

  bool Confirm(const char* warning) override { return user_.Confirm(warning); }
  void SetControls(RunControls controls) override { user_.SetControls(controls); }
  void SetBusy(bool busy) override { user_.SetBusy(busy); }
  void PhaseBegins(const tq::RunPhase& phase) override { user_.PhaseBegins(phase); }
  void SetStatus(const char* text) override { user_.SetStatus(text); }
  void Succeeded() override { user_.Succeeded(); }
  void SetProgress(unsigned pos) override { user_.SetProgress(pos); }
  void ShowError(const char* text) override {
    EndWriting();
    user_.ShowError(text);
  }
  void ShowStatusMessage(const StatusMessage& message) override {
    EndWriting();
    user_.ShowStatusMessage(message);
  }
  void ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) override {
    user_.ScannerReadBack(devicePath, info);
  }
  void ShowReadBack(const char* captionBefore, const char* captionAfter, const TQ_DV_INFO& info) override {
    user_.ShowReadBack(captionBefore, captionAfter, info);
  }
  bool WriteBegins() override { return user_.WriteBegins(); }
  void WriteEnded(const RunResult& result) override { user_.WriteEnded(result); }
  // Taken by BeginWriting only.
  std::unique_ptr<RunGuard> GuardRun() override { return nullptr; }
  platform::HMODULE LogModule() const override { return user_.LogModule(); }

private:
  RunUser& user_;
  std::unique_ptr<RunGuard> guard_;
};

} // namespace update
