#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tq::bench {

// Firmware 2's download as the update procedure sends it: PD1, one FD command
// per image line, DD.
std::vector<std::string> Firmware2Commands();

// The download's figures: lines, lines a second through our stack and
// plainly, and the ratio of the two times, over the state's iterations.
void SetDownloadCounters(benchmark::State& state, std::size_t commands, double stackSeconds,
                         double plainSeconds);

} // namespace tq::bench
