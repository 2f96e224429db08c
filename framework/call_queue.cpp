/*
 * Carries calls from other threads to one dialog thread through a single locked deque. Send and
 * Post append an entry and wake the loop, RunPending pops entries in order and runs them with the
 * lock released, and Close empties the deque. One condition variable serves both the dialog thread
 * in Wait and the callers blocked in Send, so a woken thread rechecks its own predicate.
 */
#include "framework/call_queue.h"

#include "platform/real_time_wait.h"

void GuiCallQueue::Open() {
  std::lock_guard<std::mutex> guard(lock_);
  // Close leaves this id in place, so OnDialogThread stays true on that thread after the queue has
  // closed.
  thread_.store(std::this_thread::get_id());
  open_ = true;
  poked_ = false;
}

void GuiCallQueue::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  open_ = false;
  // Waiting callers see their call neither run nor queued and give up.
  for (const Entry& entry : queue_) {
    if (entry.posted != nullptr) {
      entry.posted->queued_ = false;
    }
  }
  queue_.clear();
  changed_.notify_all();
}

bool GuiCallQueue::IsOpen() const {
  std::lock_guard<std::mutex> guard(lock_);
  return open_;
}

bool GuiCallQueue::OnDialogThread() const noexcept {
  return thread_.load() == std::this_thread::get_id();
}

bool GuiCallQueue::Send(const std::function<void()>& fn) {
  Pending pending{&fn};
  std::unique_lock<std::mutex> guard(lock_);
  if (!open_) {
    return false;
  }
  queue_.push_back({&pending, nullptr});
  changed_.notify_all();
  if (wake_) {
    wake_();
  }
  // Done, or dropped by Close (a call being run is waited for even then: fn
  // lives on this stack).
  changed_.wait(guard, [&] { return pending.done || (!open_ && running_ != &pending); });
  return pending.done;
}

bool GuiCallQueue::Post(Posted& call) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!open_) {
    return false;
  }
  if (call.queued_) {
    return true;
  }
  call.queued_ = true;
  queue_.push_back({nullptr, &call});
  changed_.notify_all();
  if (wake_) {
    wake_();
  }
  return true;
}

std::size_t GuiCallQueue::RunPending() {
  std::size_t count = 0;
  std::unique_lock<std::mutex> guard(lock_);
  while (open_ && !queue_.empty()) {
    const Entry entry = queue_.front();
    queue_.pop_front();
    if (entry.posted != nullptr) {
      // Posted again from here on: whatever changes next is not missed.
      entry.posted->queued_ = false;
      guard.unlock();
      entry.posted->fn_();
      guard.lock();
      ++count;
      continue;
    }
    Pending* pending = entry.sent;
    // Keeps Send blocked if Close comes while the call runs without the lock.
    running_ = pending;
    guard.unlock();
    (*pending->fn)();
    guard.lock();
    running_ = nullptr;
    // Set even if the call closed the queue, so Send reports that it ran. The sender's stack holds
    // pending: don't touch it once the lock is released again.
    pending->done = true;
    changed_.notify_all();
    ++count;
  }
  return count;
}

bool GuiCallQueue::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  bool woken = platform::WaitFor(changed_, guard, limit, [&] { return !queue_.empty() || poked_; });
  // One Wait uses up a poke, however many came before it.
  poked_ = false;
  return woken;
}

void GuiCallQueue::Poke() {
  std::lock_guard<std::mutex> guard(lock_);
  poked_ = true;
  changed_.notify_all();
  if (wake_ && open_) {
    wake_();
  }
}
