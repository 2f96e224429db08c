#pragma once

#include <cstdint>

// Heap allocations of the whole process, counted by the benchmark binary's
// own malloc family (which every operator new goes through). Link
// alloc_counter.cpp into a benchmark to count.
namespace tq::bench {

std::uint64_t AllocationCount() noexcept;

} // namespace tq::bench
