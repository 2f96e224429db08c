#pragma once

#include "diag/messages.h"
#include "update/run_user.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tq {

// A phase in a test's failure message: "download 1 1/5".
inline void PrintTo(const RunPhase& phase, std::ostream* os) {
  *os << PhaseWord(phase.kind) << ' ' << phase.firmware << ' ' << phase.step << '/' << phase.steps;
}

} // namespace tq

namespace tq::test {

// A user of the update procedure that answers the warning as told and
// records, in order, everything the run showed it.
class RecordingUser final : public update::RunUser {
public:
  static constexpr platform::HMODULE kLogModule = 0x7e571000;

  enum class BoxKind { Warning, Error, Status };
  struct Box {
    BoxKind kind;
    std::string text;
    std::string caption;
    MessageCategory category = MessageCategory::Error; // of a status box
  };
  struct ReadBack {
    std::string captionBefore;
    std::string captionAfter;
    TQ_DV_INFO info{};
  };
  // One call of the run, in order.
  struct Event {
    // GuardEnded: the guard the run took at the OK went away; WriteEnded: the
    // run's end was put on record.
    enum class Kind { Controls, Box, Status, Progress, ReadBack, Busy, GuardEnded, WriteEnded } kind;
    update::RunControls controls = update::RunControls::Locked;
    std::size_t index = 0; // into boxes, status texts or progress
  };

  struct ScannerRead {
    std::string path;
    TQ_DV_INFO info{};
  };

  explicit RecordingUser(bool confirm = true) : confirm_(confirm) {}

  // The start of the write cannot be put on record from now on (WriteBegins
  // says false).
  void RefuseRecord() { recordable_ = false; }

  bool Confirm(const char* warning) override;
  void SetControls(update::RunControls controls) override;
  void SetBusy(bool busy) override;
  void PhaseBegins(const tq::RunPhase& phase) override;
  void SetStatus(const char* text) override;
  void Succeeded() override;
  void SetProgress(unsigned pos) override;
  void ShowError(const char* text) override;
  void ShowStatusMessage(const StatusMessage& message) override;
  void ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) override;
  void ShowReadBack(const char* captionBefore, const char* captionAfter, const TQ_DV_INFO& info) override;
  std::unique_ptr<update::RunGuard> GuardRun() override;
  bool WriteBegins() override { return recordable_; }
  void WriteEnded(const update::RunResult& result) override;
  platform::HMODULE LogModule() const override { return kLogModule; }

  std::vector<Box> boxes() const;
  // The status line as the main dialog shows it: a phase's line
  // (tq::PhaseStatusText) and the success's among the texts set.
  std::vector<std::string> statusTexts() const;
  std::vector<tq::RunPhase> phases() const;
  std::optional<ScannerRead> scannerReadBack() const;
  // The bar's positions as they changed (from 0).
  std::vector<int> progress() const;
  std::vector<Event> events() const;
  std::vector<update::RunControls> controls() const;
  std::optional<ReadBack> readBack() const;
  bool busy() const;
  int guards() const;
  // What WriteEnded was told, when it was.
  std::optional<update::RunResult> writeEnded() const;

private:
  void Record(Event event);

  const bool confirm_;
  bool recordable_ = true;
  std::optional<update::RunResult> writeEnded_;
  mutable std::mutex lock_;
  std::vector<Box> boxes_;
  std::vector<std::string> status_;
  std::vector<tq::RunPhase> phases_;
  std::optional<ScannerRead> scannerReadBack_;
  std::vector<int> progress_;
  std::vector<Event> events_;
  std::optional<ReadBack> readBack_;
  bool busy_ = false;
  int guards_ = 0;
};

} // namespace tq::test
