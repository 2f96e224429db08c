#include "app/cli/device_choice.h"

#include "app/scanner_choice.h"
#include "app/scanner_list.h"
#include "platform/clock.h"
#include "resources/texts.h"
#include "transport/discovery.h"
#include "transport/vendor_id.h"

#include <algorithm>
#include <set>

namespace {

// A gentle rate for looking again without arrival events.
constexpr platform::DWORD kLookAgainMs = 1000;

// Looks for the device the wait is for. A serial number is read from each
// device once; one that answered with another serial number is not asked
// again while it stays attached.
class Lookout {
public:
  explicit Lookout(const std::optional<std::string>& device) : device_(device) {}

  // The path of an attached device that the wait is for; nothing when none is.
  std::optional<std::string> Present() {
    std::vector<tqcommio::Candidate> candidates = tqcommio::FindCandidates();
    std::erase_if(candidates, [](const tqcommio::Candidate& c) { return !c.vendorMatches; });
    std::erase_if(others_, [&](const std::string& path) {
      return std::none_of(candidates.begin(), candidates.end(),
                          [&](const tqcommio::Candidate& c) { return c.path == path; });
    });
    for (const tqcommio::Candidate& candidate : candidates) {
      if (Wanted(candidate)) {
        return candidate.path;
      }
    }
    return std::nullopt;
  }

private:
  bool Wanted(const tqcommio::Candidate& candidate) {
    if (!device_) {
      return true;
    }
    if (NamesDevicePath(*device_)) {
      return candidate.path == *device_;
    }
    if (PortOfPath(candidate.path) == *device_) {
      return true;
    }
    if (others_.count(candidate.path) != 0) {
      return false;
    }
    const ListedScanner entry = ListScanner(candidate);
    if (HasSerial(entry, *device_)) {
      return true;
    }
    // One that could not answer now (held, not ready) is asked again.
    if (entry.usable()) {
      others_.insert(candidate.path);
    }
    return false;
  }

  std::optional<std::string> device_;
  std::set<std::string> others_;
};

} // namespace

bool NamesDevicePath(const std::string& asked) {
  return tqcommio::IdsInPath(asked).has_value();
}

bool WaitForScanner(const WaitPlan& plan) {
  Lookout lookout(plan.device);
  if (lookout.Present()) {
    return true;
  }
  plan.say(texts::Fill(texts::console::kWaiting, {plan.seconds ? texts::Fill(texts::console::kWaitSeconds,
                                                                             {std::to_string(*plan.seconds)})
                                                               : std::string(texts::console::kWaitForever)}));
  const platform::DWORD start = platform::GetTickCount();
  const platform::DWORD limit = plan.seconds ? *plan.seconds * 1000u : 0;
  for (;;) {
    platform::DWORD step = kLookAgainMs;
    if (plan.seconds) {
      const platform::DWORD elapsed = platform::GetTickCount() - start;
      if (elapsed >= limit) {
        plan.say(texts::console::kWaitOver);
        return false;
      }
      step = std::min(step, limit - elapsed);
    }
    plan.wait(step);
    if (const auto path = lookout.Present()) {
      plan.say(texts::Fill(texts::console::kWaitFound, {*path}));
      return true;
    }
  }
}
