// The diagnostics on the hot path and off it: recording one frame in the
// communication history (every command records three), writing one error-log
// line into a log that has just passed its size limit, and the error log of a
// whole failed run beside settings files small and huge.
#include "bench/support/alloc_counter.h"
#include "bench/support/bench_env.h"
#include "device/history.h"
#include "diag/errlog.h"
#include "diag/state.h"
#include "platform/context_slot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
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

// The settings file beside the log: none, a small one without the key, or a
// sparse file of 2 GiB without it (once read whole for every log line).
enum SettingsFile : int { kNoSettings = 0, kSmallSettings = 1, kHugeSettings = 2 };

void WriteSettings(const std::string& path, int kind) {
  std::filesystem::remove(path);
  if (kind == kNoSettings) {
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fputs("[Other]\nKey=1\n", f);
    std::fclose(f);
  }
  if (kind == kHugeSettings) {
    std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
  }
}

const char* SettingsLabel(int kind) {
  switch (kind) {
  case kSmallSettings:
    return "small settings file";
  case kHugeSettings:
    return "2 GiB sparse settings file";
  default:
    return "no settings file";
  }
}

// What a failed run costs the error log: a run of its own (the settings are
// read at its first line) writing the lines of a failed exchange, the
// scanner's versions, fifteen frames, the status line and the worker's line.
void BM_FailedRunLog(benchmark::State& state) {
  tq::bench::BenchEnv env(true);
  const std::string settings = env.folder() + "/rv38-update.ini";
  WriteSettings(settings, static_cast<int>(state.range(0)));
  state.SetLabel(SettingsLabel(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    DiagState run;
    const platform::CurrentStateScope<DiagState> current(DiagSlot(), run);
    ErrLog_PutLine(env.logModule(), ";Ver(1.0.2.3, S/N:SIM000001, F/V:V15 , F/S:D1A2, F/V2:V12 , F/S2:A0B1)");
    for (int frame = 0; frame < 15; ++frame) {
      ErrLog_PutLine(env.logModule(),
                     "[-000000531]<(0004bytes)FDS1130000000102030405060708090A0B0C0D0E0F64[CR]");
    }
    ErrLog_Printf(env.logModule(), "%-32s:Status=0x%08x(%s): GetLastError=0x%08x", "TqCd_CmdAckRes",
                  0x20312101u, "TQDV_STS_RECVED_NAK_CMD", 0u);
    ErrLog_Printf(env.logModule(), "DownloadThread - TqCd_CmdAckRes[FD](Line:%d):0x%08x", 3, 0x20312101u);
  }
  std::filesystem::remove(settings);
}
BENCHMARK(BM_FailedRunLog)
    ->ArgName("settings")
    ->Arg(kNoSettings)
    ->Arg(kSmallSettings)
    ->Arg(kHugeSettings)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
