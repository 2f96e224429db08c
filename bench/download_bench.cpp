// The whole firmware 2 download (PD1, every FD line, DD) through the update
// procedure against an instant peer, next to the same commands sent over a
// plain socket to the same peer: once from the benchmark's own thread, and
// once from a thread started for the download while the first one waits, as
// the update's worker runs beside the dialog. Left free to move between
// CPUs, a thread that hands over to a peer on another CPU waits for that CPU
// to wake; the second plain loop pays the same, so the ratio to it is what
// our code adds. Also counts the heap allocations between PD and DD: the
// download loop should make none.
#include "bench/support/alloc_counter.h"
#include "bench/support/bench_env.h"
#include "bench/support/firmware_commands.h"
#include "bench/support/instant_peer.h"
#include "bench/support/raw_client.h"
#include "bench/support/update_run.h"
#include "update/targets.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocationsAtPd{0};
std::atomic<std::uint64_t> g_allocationsAtDd{0};

void SamplePd() {
  g_allocationsAtPd = tq::bench::AllocationCount();
}
void SampleDd() {
  g_allocationsAtDd = tq::bench::AllocationCount();
}

tq::bench::InstantPeer::Versions Reported(bool firmware2Updated) {
  const TargetVersion& t = TargetVersionTable[0];
  tq::bench::InstantPeer::Versions v;
  v.fw1Version = t.firmware1Version;
  v.fw1Sum = t.firmware1Sum;
  if (firmware2Updated) {
    v.fw2Version = t.firmware2Version;
    v.fw2Sum = t.firmware2Sum;
  }
  return v;
}

// The commands over a plain socket of its own; false if one fails.
bool PlainDownload(const std::string& path, const std::vector<std::string>& commands) {
  tq::bench::RawClient raw;
  if (!raw.Connect(path)) {
    return false;
  }
  for (const std::string& c : commands) {
    if (!raw.Exchange(c.data(), c.size())) {
      return false;
    }
  }
  return true;
}

// The same from a thread started for it, the caller waiting meanwhile.
bool PlainDownloadOnAWorker(const std::string& path, const std::vector<std::string>& commands) {
  bool ok = false;
  std::thread worker([&] { ok = PlainDownload(path, commands); });
  worker.join();
  return ok;
}

void BM_Firmware2Download(benchmark::State& state) {
  tq::bench::BenchEnv env(state.range(0) != 0);
  tq::bench::InstantSleepClock clock;
  // Firmware 1 is current, firmware 2 is not: the run sends image 2 only.
  tq::bench::InstantPeer peer(Reported(false), Reported(true));
  peer.OnDownloadEdges(&SamplePd, &SampleDd);
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  const std::vector<std::string> commands = tq::bench::Firmware2Commands();
  double stackSeconds = 0;
  double plainSeconds = 0;
  double workerSeconds = 0;
  double allocations = 0;
  double sent = 0;
  for (auto _ : state) {
    peer.Rearm();
    const std::optional<std::uint32_t> result = tq::bench::RunOneUpdate();
    if (result != 0u || peer.DownloadCommands() != commands.size()) {
      state.SkipWithError("the update did not run to its end");
      return;
    }
    const double stack = std::chrono::duration<double>(peer.DownloadSpan()).count();
    allocations += static_cast<double>(g_allocationsAtDd - g_allocationsAtPd);
    sent += static_cast<double>(peer.DownloadCommands());

    if (!PlainDownload(peer.path(), commands)) {
      state.SkipWithError("a plain exchange failed");
      return;
    }
    const double plain = std::chrono::duration<double>(peer.DownloadSpan()).count();
    if (!PlainDownloadOnAWorker(peer.path(), commands)) {
      state.SkipWithError("a plain exchange on a worker failed");
      return;
    }
    const double onWorker = std::chrono::duration<double>(peer.DownloadSpan()).count();
    stackSeconds += stack;
    plainSeconds += plain;
    workerSeconds += onWorker;
    state.SetIterationTime(stack);
  }
  tq::bench::SetDownloadCounters(state, commands.size(), stackSeconds, plainSeconds, workerSeconds);
  state.counters["allocs_per_cmd"] = allocations / sent;
}

} // namespace

// Argument: the error log off (0) or on, as with /ErrLog (1).
BENCHMARK(BM_Firmware2Download)
    ->ArgName("errlog")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
