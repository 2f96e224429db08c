#pragma once

#include "update/run_user.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace update {

// The user of a run as the run itself talks to it: the front end's user, and
// the guard the front end holds while the scanner is written. The writing
// ends, and with it the guard, once the run's end is on record (WriteEnded):
// a signal held meanwhile may end the program as soon as the guard goes, and
// the history must tell how the run really ended. A box asked for while the
// scanner is written is shown once the writing has ended, so that no box
// waits for a person while the guard holds the machine.
class WritingUser final : public RunUser {
public:
  explicit WritingUser(RunUser& user) noexcept : user_(user) {}

  // The user's OK: the front end's guard is taken.
  void BeginWriting() {
    writing_ = true;
    guard_ = user_.GuardRun();
  }
  // Nothing more goes to the scanner in this run: the guard goes, then the
  // boxes held back meanwhile are shown.
  void EndWriting();

  bool Confirm(const char* warning) override { return user_.Confirm(warning); }
  void SetControls(RunControls controls) override { user_.SetControls(controls); }
  void SetBusy(bool busy) override { user_.SetBusy(busy); }
  void PhaseBegins(const tq::RunPhase& phase) override { user_.PhaseBegins(phase); }
  void SetStatus(const char* text) override { user_.SetStatus(text); }
  void Succeeded() override { user_.Succeeded(); }
  void SetProgress(unsigned pos) override { user_.SetProgress(pos); }
  void ShowError(const char* text) override;
  void ShowStatusMessage(const StatusMessage& message) override;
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
  using HeldBox = std::variant<std::string, StatusMessage>;

  RunUser& user_;
  std::unique_ptr<RunGuard> guard_;
  bool writing_ = false;
  std::vector<HeldBox> boxes_;
};

} // namespace update
