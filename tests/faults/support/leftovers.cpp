/*
 * Reads /proc/self to count this process's open descriptors and list its thread ids, so that a
 * test can take both before it starts and compare them at its end.
 */
#include "tests/faults/support/leftovers.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tq::test {

namespace {

int CountEntries(const char* folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

} // namespace

int OpenDescriptorCount() {
  // The iterator's own descriptor is counted every time alike.
  return CountEntries("/proc/self/fd");
}

std::set<int> ThreadIds() {
  std::set<int> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(e.path().filename().string()));
  }
  return ids;
}

int ThreadsLeftBehind(const std::set<int>& before) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    int added = 0;
    for (const int id : ThreadIds()) {
      added += before.count(id) == 0 ? 1 : 0;
    }
    // The list is read before the clock is checked, so a result of 0 returns without any sleep and
    // a late wake-up still counts afresh.
    if (added == 0 || std::chrono::steady_clock::now() >= end) {
      return added;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

} // namespace tq::test
