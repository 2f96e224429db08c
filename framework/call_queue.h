#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Calls carried to a dialog's thread. Another thread queues a call and waits
// until the dialog's thread has run it (like a synchronous window message);
// the dialog's thread runs the queue from its modal loop. Closing the queue
// (the window is destroyed) releases every waiting caller unrun.
class GuiCallQueue {
public:
  // wake: told, with the queue locked, that a call waits or the loop was poked.
  explicit GuiCallQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  GuiCallQueue(const GuiCallQueue&) = delete;
  GuiCallQueue& operator=(const GuiCallQueue&) = delete;

  // The calling thread becomes the dialog's thread; calls are accepted.
  void Open();
  // Calls are refused from now on; queued ones are released unrun.
  void Close();
  bool IsOpen() const;
  bool OnDialogThread() const noexcept;

  // From a thread other than the dialog's: runs fn there and waits. False
  // when the queue is closed (before or while waiting) and fn did not run.
  bool Send(const std::function<void()>& fn);
  // Dialog thread: runs the calls queued so far; returns how many.
  std::size_t RunPending();
  // Dialog thread: waits until a call is queued or Poke was called (or the
  // time is up); true when woken for a reason.
  bool Wait(std::chrono::milliseconds limit);
  // Any thread: wakes Wait and the backend's loop without a call.
  void Poke();

private:
  struct Pending {
    const std::function<void()>* fn;
    bool done = false;
  };

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Pending*> queue_;
  Pending* running_ = nullptr;
  bool open_ = false;
  bool poked_ = false;
  std::atomic<std::thread::id> thread_{};
  std::function<void()> wake_;
};
