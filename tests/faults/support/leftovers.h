#pragma once

#include <set>

// What a fault test may leave behind in this process.
namespace tq::test {

// Open descriptors of this process right now.
int OpenDescriptorCount();
// The ids of this process's threads right now. A thread that has just been
// joined may still be listed for a moment: the kernel clears it after join
// returns.
std::set<int> ThreadIds();
// Threads not in `before` that are still there after up to a second's wait
// for just-joined ones to clear.
int ThreadsLeftBehind(const std::set<int>& before);

} // namespace tq::test
