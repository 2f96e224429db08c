#include "app/cli/device_choice.h"

#include "app/scanner_list.h"
#include "platform/clock.h"
#include "resources/texts.h"
#include "transport/discovery.h"
#include "transport/vendor_id.h"

#include <algorithm>

namespace {

// A gentle rate for looking again without arrival events.
constexpr platform::DWORD kLookAgainMs = 1000;

// The path of an attached device that the wait is for; nothing when none is.
std::optional<std::string> Present(const std::optional<std::string>& device) {
  const bool byPath = device && NamesDevicePath(*device);
  for (const tqcommio::Candidate& candidate : tqcommio::FindCandidates()) {
    if (candidate.vendorMatches && (!byPath || candidate.path == *device)) {
      return candidate.path;
    }
  }
  return std::nullopt;
}

} // namespace

bool NamesDevicePath(const std::string& asked) {
  return tqcommio::IdsInPath(asked).has_value();
}

std::optional<std::string> ChooseDevice(const std::string& asked) {
  if (NamesDevicePath(asked)) {
    for (const tqcommio::Candidate& candidate : tqcommio::FindCandidates()) {
      if (candidate.vendorMatches && candidate.path == asked) {
        return asked;
      }
    }
    return std::nullopt;
  }
  const std::vector<ListedScanner> scanners = ListScanners();
  if (const ListedScanner* found = FindBySerial(scanners, asked)) {
    return found->device.path;
  }
  return std::nullopt;
}

bool WaitForScanner(const WaitPlan& plan) {
  if (Present(plan.device)) {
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
    if (const auto path = Present(plan.device)) {
      plan.say(texts::Fill(texts::console::kWaitFound, {*path}));
      return true;
    }
  }
}
