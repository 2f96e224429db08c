/*
 * Records what an update run shows its user, for a test to read afterwards. Boxes, status texts
 * and bar positions go into lists of their own, and an event with the new item's index keeps the
 * order across those lists. The records are guarded by lock_, a mutex that is not recursive, so a
 * method must not hold it while calling another that takes it. The getters return copies, which
 * stay unchanged if the run goes on.
 */
#include "tests/update/support/recording_user.h"

#include <functional>

namespace tq::test {

bool RecordingUser::Confirm(const char* warning) {
  std::lock_guard<std::mutex> guard(lock_);
  boxes_.push_back({BoxKind::Warning, warning, ::texts::kToolCaption});
  // The index is taken after the push and under the same lock, so it names the box just added: 0
  // for the first, 1 for the second.
  events_.push_back({Event::Kind::Box, {}, boxes_.size() - 1});
  return confirm_;
}

void RecordingUser::SetControls(update::RunControls controls) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back({Event::Kind::Controls, controls});
}

void RecordingUser::SetBusy(bool busy) {
  std::lock_guard<std::mutex> guard(lock_);
  busy_ = busy;
  events_.push_back({Event::Kind::Busy});
}

// The inner block releases lock_ before SetStatus takes it again; holding it across that call
// would lock the mutex twice.
void RecordingUser::PhaseBegins(const tq::RunPhase& phase) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    phases_.push_back(phase);
  }
  // A phase with a null text is still recorded but leaves the status line as it was.
  if (const char* text = tq::PhaseStatusText(phase)) {
    SetStatus(text);
  }
}

void RecordingUser::SetStatus(const char* text) {
  std::lock_guard<std::mutex> guard(lock_);
  status_.emplace_back(text);
  events_.push_back({Event::Kind::Status, {}, status_.size() - 1});
}

void RecordingUser::Succeeded() {
  SetStatus(::texts::run::kSucceeded);
}

// Keeps only the latest reading and adds no event, so its place in the order of calls is not
// recorded.
void RecordingUser::ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) {
  std::lock_guard<std::mutex> guard(lock_);
  scannerReadBack_ = ScannerRead{devicePath, info};
}

void RecordingUser::SetProgress(unsigned pos) {
  std::lock_guard<std::mutex> guard(lock_);
  // A bar starts at 0 and shows a position given again as it was.
  if (static_cast<int>(pos) == (progress_.empty() ? 0 : progress_.back())) {
    // Neither list grows: 0, 0, 5, 5, 11 leaves 5, 11. After 100, a new 0 is a change and is
    // recorded.
    return;
  }
  progress_.push_back(static_cast<int>(pos));
  events_.push_back({Event::Kind::Progress, {}, progress_.size() - 1});
}

void RecordingUser::ShowError(const char* text) {
  std::lock_guard<std::mutex> guard(lock_);
  boxes_.push_back({BoxKind::Error, text, ::texts::kToolCaption});
  events_.push_back({Event::Kind::Box, {}, boxes_.size() - 1});
}

void RecordingUser::ShowStatusMessage(const StatusMessage& message) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only status boxes set a category; the other kinds keep the default, Error, which says nothing
  // about them.
  boxes_.push_back({BoxKind::Status, message.text, message.caption, message.category});
  events_.push_back({Event::Kind::Box, {}, boxes_.size() - 1});
}

void RecordingUser::ShowReadBack(const char* captionBefore, const char* captionAfter,
                                 const TQ_DV_INFO& info) {
  std::lock_guard<std::mutex> guard(lock_);
  // A later call replaces these values, while the events still show each call.
  readBack_ = ReadBack{captionBefore, captionAfter, info};
  events_.push_back({Event::Kind::ReadBack});
}

namespace {

// Notes when the run lets it go.
class RecordingGuard final : public update::RunGuard {
public:
  explicit RecordingGuard(std::function<void()> ended) : ended_(std::move(ended)) {}
  // Calls the function unconditionally, so the guard must be built with one that is not empty.
  ~RecordingGuard() override { ended_(); }

private:
  std::function<void()> ended_;
};

} // namespace

std::unique_ptr<update::RunGuard> RecordingUser::GuardRun() {
  std::lock_guard<std::mutex> guard(lock_);
  ++guards_;
  // The function runs when the guard is destroyed, after this method has released lock_, so Record
  // can take it. It holds this, so the recorder must outlive the guard.
  return std::make_unique<RecordingGuard>([this] { Record({Event::Kind::GuardEnded}); });
}

void RecordingUser::WriteEnded(const update::RunResult& result) {
  // Record must come before the lock below, since it takes lock_ itself.
  Record({Event::Kind::WriteEnded});
  std::lock_guard<std::mutex> guard(lock_);
  writeEnded_ = result;
}

std::optional<update::RunResult> RecordingUser::writeEnded() const {
  std::lock_guard<std::mutex> guard(lock_);
  return writeEnded_;
}

// For callers that do not hold lock_; methods already holding it append to events_ directly.
void RecordingUser::Record(Event event) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back(event);
}

std::vector<RecordingUser::Box> RecordingUser::boxes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_;
}

std::vector<std::string> RecordingUser::statusTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return status_;
}

std::vector<tq::RunPhase> RecordingUser::phases() const {
  std::lock_guard<std::mutex> guard(lock_);
  return phases_;
}

std::optional<RecordingUser::ScannerRead> RecordingUser::scannerReadBack() const {
  std::lock_guard<std::mutex> guard(lock_);
  return scannerReadBack_;
}

std::vector<int> RecordingUser::progress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return progress_;
}

std::vector<RecordingUser::Event> RecordingUser::events() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<update::RunControls> RecordingUser::controls() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<update::RunControls> all;
  for (const Event& e : events_) {
    // Other kinds of event carry the default Locked in controls, so without this test they would
    // look like calls of SetControls.
    if (e.kind == Event::Kind::Controls) {
      all.push_back(e.controls);
    }
  }
  return all;
}

std::optional<RecordingUser::ReadBack> RecordingUser::readBack() const {
  std::lock_guard<std::mutex> guard(lock_);
  return readBack_;
}

bool RecordingUser::busy() const {
  std::lock_guard<std::mutex> guard(lock_);
  return busy_;
}

// Counts the guards handed out; the end of a guard does not lower it but shows as a GuardEnded
// event.
int RecordingUser::guards() const {
  std::lock_guard<std::mutex> guard(lock_);
  return guards_;
}

} // namespace tq::test
