/*
 * Builds the download's full command list from image 2 and turns summed times into benchmark
 * counters. The times are totals over all iterations, so the rates multiply the line count by the
 * number of runs, while the ratios divide two totals directly.
 */
#include "bench/support/firmware_commands.h"

#include "update/fd_command.h"
#include "update/images.h"

#include <optional>
#include <string_view>

namespace tq::bench {

std::vector<std::string> Firmware2Commands() {
  std::vector<std::string> commands{"PD1"};
  const FirmwareImage image = FindFirmwareImage(2);
  update::ImageLines lines(image.text());
  update::CommandBuffer buffer{};
  while (const std::optional<std::string_view> line = lines.Next()) {
    // The string copies the bytes after BuildFdCommand has filled the buffer, so the next line can
    // reuse it.
    commands.emplace_back(buffer.data(), update::BuildFdCommand(*line, buffer));
  }
  commands.emplace_back("DD");
  return commands;
}

void SetDownloadCounters(benchmark::State& state, std::size_t commands, double stackSeconds,
                         double plainSeconds, std::optional<double> workerSeconds) {
  const double runs = static_cast<double>(state.iterations());
  // commands must be at least 2, as the unsigned subtraction would wrap. For 1002 commands, 5 runs
  // and 10 s, the rate below is 1000 * 5 / 10 = 500 lines a second.
  const double lines = static_cast<double>(commands - 2); // without PD and DD
  state.counters["lines"] = lines;
  state.counters["lines_per_s"] = lines * runs / stackSeconds;
  state.counters["plain_lines_per_s"] = lines * runs / plainSeconds;
  state.counters["ratio"] = stackSeconds / plainSeconds;
  if (workerSeconds) {
    state.counters["worker_plain_lines_per_s"] = lines * runs / *workerSeconds;
    state.counters["worker_ratio"] = stackSeconds / *workerSeconds;
  }
}

} // namespace tq::bench
