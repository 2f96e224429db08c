#pragma once

#include <functional>
#include <memory>
#include <string_view>

// How a second copy of a program tells the running one that the user started
// it again, so that the running one can come to the front: the first listens
// under a name, the second knocks. Names are kept apart per runtime folder, as
// the named mutexes are.
namespace platform {

class KnockListener {
public:
  // Listens under the name; `heard` runs on the listener's own thread, once
  // per knock. Listens to nothing when it cannot (listening() says so).
  KnockListener(std::string_view name, std::function<void()> heard);
  // Stops listening; `heard` is not running any more afterwards.
  ~KnockListener();
  KnockListener(const KnockListener&) = delete;
  KnockListener& operator=(const KnockListener&) = delete;

  bool listening() const noexcept;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// Knocks at the listener of that name, and lets its process take the
// foreground (the user just started this one); true when one was listening.
// Never waits for the listener.
bool Knock(std::string_view name) noexcept;

} // namespace platform
