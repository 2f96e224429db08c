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
// until the dialog's thread has run it (like a synchronous window message),
// or posts one and goes on; the dialog's thread runs the queue in order from
// its modal loop. Closing the queue (the window is destroyed) releases every
// waiting caller unrun and drops the posted calls.
class GuiCallQueue {
public:
  // A call posted without waiting, owned by the poster and kept alive while
  // the queue is open. It waits in the queue at most once: posting it again
  // before it has run adds nothing, so it should read the newest state.
  class Posted {
  public:
    explicit Posted(std::function<void()> fn) : fn_(std::move(fn)) {}
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;

    void Run() const { fn_(); }

  private:
    friend class GuiCallQueue;
    std::function<void()> fn_;
    bool queued_ = false; // guarded by the queue's lock
  };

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
  // From a thread other than the dialog's: queues the call unless it waits
  // already, and returns at once. False when the queue is closed.
  bool Post(Posted& call);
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
  struct Entry {
    Pending* sent;  // a caller waits for it
    Posted* posted; // else nobody does
  };
  std::deque<Entry> queue_;
  Pending* running_ = nullptr;
  bool open_ = false;
  bool poked_ = false;
  std::atomic<std::thread::id> thread_{};
  std::function<void()> wake_;
};
