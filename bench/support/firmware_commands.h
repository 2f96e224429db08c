#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace tq::bench {

// Firmware 2's download as the update procedure sends it: PD1, one FD command
// per image line, DD.
std::vector<std::string> Firmware2Commands();

// The download's figures: lines, lines a second through our stack and
// plainly, and the ratio of the two times, over the state's iterations; with
// `workerSeconds`, the same for the plain loop on a worker thread
// (worker_plain_lines_per_s, worker_ratio).
void SetDownloadCounters(benchmark::State& state, std::size_t commands, double stackSeconds,
                         double plainSeconds, std::optional<double> workerSeconds = std::nullopt);

} // namespace tq::bench
