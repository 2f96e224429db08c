#pragma once

#include "diag/messages.h"
#include "update/run_user.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
    // GuardEnded: the guard the run took at the OK went away.
    enum class Kind { Controls, Box, Status, Progress, ReadBack, Busy, GuardEnded } kind;
    update::RunControls controls = update::RunControls::Locked;
    std::size_t index = 0; // into boxes, status texts or progress
  };

  explicit RecordingUser(bool confirm = true) : confirm_(confirm) {}

  bool Confirm(const char* warning) override;
  void SetControls(update::RunControls controls) override;
  void SetBusy(bool busy) override;
  void SetStatus(const char* text) override;
  void SetProgress(unsigned pos) override;
  void ShowError(const char* text) override;
  void ShowStatusMessage(const StatusMessage& message) override;
  void ShowReadBack(const char* captionBefore, const char* captionAfter, const TQ_DV_INFO& info) override;
  std::unique_ptr<update::RunGuard> GuardRun() override;
  platform::HMODULE LogModule() const override { return kLogModule; }

  std::vector<Box> boxes() const;
  std::vector<std::string> statusTexts() const;
  // The bar's positions as they changed (from 0).
  std::vector<int> progress() const;
  std::vector<Event> events() const;
  std::vector<update::RunControls> controls() const;
  std::optional<ReadBack> readBack() const;
  bool busy() const;
  int guards() const;

private:
  void Record(Event event);

  const bool confirm_;
  mutable std::mutex lock_;
  std::vector<Box> boxes_;
  std::vector<std::string> status_;
  std::vector<int> progress_;
  std::vector<Event> events_;
  std::optional<ReadBack> readBack_;
  bool busy_ = false;
  int guards_ = 0;
};

} // namespace tq::test
