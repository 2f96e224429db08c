// One command through TqCd_CmdAckRes against an instant peer, next to the
// same three packets over a plain socket to the same peer: the ratio is what
// the library adds to the physical exchange.
#include "bench/support/alloc_counter.h"
#include "bench/support/bench_env.h"
#include "bench/support/instant_peer.h"
#include "bench/support/raw_client.h"
#include "device/tqdv.h"
#include "update/fd_command.h"
#include "update/images.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A line from the middle of firmware 2 as its FD command.
std::string TypicalFdCommand() {
  const FirmwareImage image = FindFirmwareImage(2);
  update::ImageLines lines(image.text());
  std::optional<std::string_view> line;
  for (int i = 0; i < 100 && (line = lines.Next()); ++i) {
  }
  update::CommandBuffer buffer{};
  const std::size_t n =
      update::BuildFdCommand(line.value_or("S1130000000102030405060708090A0B0C0D0E0F64"), buffer);
  return std::string(buffer.data(), n);
}

void BM_CommandExchange(benchmark::State& state) {
  tq::bench::BenchEnv env(state.range(0) != 0);
  tq::bench::InstantPeer peer({}, {});
  if (!peer.Start()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  TqDvConnection connection;
  if (TqDv_OpenSingle(connection) != TQDV_STS_SUCCESS) {
    state.SkipWithError("the library did not open the peer");
    return;
  }
  tq::bench::RawClient raw;
  if (!raw.Connect(peer.path())) {
    state.SkipWithError("no plain connection to the peer");
    return;
  }
  const std::string command = TypicalFdCommand();
  char response[256];
  Clock::duration stack{};
  Clock::duration plain{};
  bool failed = false;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    // Alternating, so that both see the same machine at the same moment.
    const std::uint64_t before = tq::bench::AllocationCount();
    const auto t0 = Clock::now();
    std::int32_t length = sizeof response;
    const TqStatus status = TqCd_CmdAckRes(connection, command.data(),
                                           static_cast<std::int32_t>(command.size()), response, &length);
    const auto t1 = Clock::now();
    allocations += tq::bench::AllocationCount() - before;
    const bool rawOk = raw.Exchange(command.data(), command.size());
    const auto t2 = Clock::now();
    failed = failed || status != TQDV_STS_SUCCESS || !rawOk;
    stack += t1 - t0;
    plain += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  TqDv_Close(connection);
  if (failed) {
    state.SkipWithError("an exchange failed");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double stackUs = std::chrono::duration<double, std::micro>(stack).count() / n;
  const double plainUs = std::chrono::duration<double, std::micro>(plain).count() / n;
  state.counters["stack_us"] = stackUs;
  state.counters["plain_us"] = plainUs;
  state.counters["ratio"] = stackUs / plainUs;
  state.counters["allocs_per_cmd"] = static_cast<double>(allocations) / n;
}

} // namespace

// Argument: the error log off (0) or on (1).
BENCHMARK(BM_CommandExchange)->ArgName("errlog")->Arg(0)->Arg(1)->UseManualTime()->MinTime(2.0);

BENCHMARK_MAIN();
