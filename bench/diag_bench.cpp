// The diagnostics on the hot path and off it: recording one frame in the
// communication history (every command records three), and writing one
// error-log line into a log that has just passed its size limit.
#include "bench/support/alloc_counter.h"
#include "bench/support/bench_env.h"
#include "device/history.h"
#include "diag/errlog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

void BM_HistoryRecord(benchmark::State& state) {
  CommHistory history;
  const std::string frame = "FDS1130000000102030405060708090A0B0C0D0E0F64\r";
  const auto length = static_cast<std::int32_t>(frame.size());
  const std::uint64_t before = tq::bench::AllocationCount();
  for (auto _ : state) {
    history.Record(CommHistory::kSent, length, frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_record"] =
      static_cast<double>(tq::bench::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HistoryRecord);

// A log of `size` bytes of 100-byte lines (CR LF included).
void WriteLog(const std::string& path, std::size_t size) {
  std::string line(98, 'x');
  line += "\r\n";
  std::string text;
  text.reserve(size + line.size());
  while (text.size() + line.size() <= size) {
    text += line;
  }
  text.append(size - text.size(), 'y');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// Argument: the log's size before the line; above 102,400 bytes the line
// first trims it to about 80 KB.
void BM_ErrLogLine(benchmark::State& state) {
  tq::bench::BenchEnv env(true);
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    WriteLog(env.logPath(), size);
    state.ResumeTiming();
    ErrLog_Printf(env.logModule(), "%-32s:Status=0x%08x:GetLastError=0x%08x", "TqCommIo_RecvData",
                  0x2021000Fu, 0u);
  }
}
BENCHMARK(BM_ErrLogLine)->ArgName("bytes")->Arg(50000)->Arg(102401)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
