// Firmware 2's download over the emulated USB bus: every command through
// TqCd_CmdAckRes (the device library, the transport and our libusb device
// file), next to a plain libusb loop of the same transfers to the same
// emulated device, measured in the same run. The emulation's own cost
// (umockdev carries every usbfs request over a socket) is in both.
#include "bench/support/bench_env.h"
#include "bench/support/firmware_commands.h"
#include "device/tqdv.h"
#include "sim/usb/gadget.h"

#include <benchmark/benchmark.h>
#include <libusb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPreload[] = "libumockdev-preload.so.0";
constexpr std::uint16_t kProduct = 0x3005;
constexpr unsigned char kIn = 0x81;
constexpr unsigned char kOut = 0x02;
constexpr int kPacket = 64;

std::uint16_t VendorId() {
  return static_cast<std::uint16_t>(std::stoul(TQ_USB_VENDOR_ID, nullptr, 16));
}

// A scanner that answers every command at once: acknowledge, then the echo
// and "00,".
class InstantUsbScanner {
public:
  InstantUsbScanner() : gadget_({VendorId(), kProduct, 6, kPacket}) {
    gadget_.OnMessage([this](std::string_view m) {
      gadget_.Send(std::string{0x06, '0'});
      gadget_.Send(std::string(m.substr(0, 2)) + "00,");
    });
    ok_ = gadget_.ok() && gadget_.Plug();
  }
  bool ok() const { return ok_; }

private:
  sim::usb::Gadget gadget_;
  bool ok_ = false;
};

// The same exchange written plainly against libusb.
class PlainLoop {
public:
  PlainLoop() {
    if (libusb_init(&ctx_) != LIBUSB_SUCCESS) {
      ctx_ = nullptr;
      return;
    }
    handle_ = libusb_open_device_with_vid_pid(ctx_, VendorId(), kProduct);
    if (handle_ && libusb_claim_interface(handle_, 0) != LIBUSB_SUCCESS) {
      libusb_close(handle_);
      handle_ = nullptr;
    }
  }
  ~PlainLoop() {
    if (handle_) {
      libusb_release_interface(handle_, 0);
      libusb_close(handle_);
    }
    if (ctx_) {
      libusb_exit(ctx_);
    }
  }
  PlainLoop(const PlainLoop&) = delete;
  PlainLoop& operator=(const PlainLoop&) = delete;
  bool ok() const { return handle_ != nullptr; }

  bool Exchange(const std::string& command) {
    int done = 0;
    auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(command.data()));
    if (libusb_bulk_transfer(handle_, kOut, out, static_cast<int>(command.size()), &done, 1000) != 0) {
      return false;
    }
    // A command that fills its last packet needs the packet that ends it.
    if (command.size() % kPacket == 0 && libusb_bulk_transfer(handle_, kOut, out, 0, &done, 1000) != 0) {
      return false;
    }
    return libusb_bulk_transfer(handle_, kIn, buffer_, sizeof buffer_, &done, 1000) == 0 &&
           libusb_bulk_transfer(handle_, kIn, buffer_, sizeof buffer_, &done, 1000) == 0;
  }

private:
  libusb_context* ctx_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  unsigned char buffer_[512];
};

void BM_Firmware2DownloadUsb(benchmark::State& state) {
  tq::bench::BenchEnv env(false);
  InstantUsbScanner scanner;
  if (!scanner.ok()) {
    state.SkipWithError("the emulated scanner did not appear");
    return;
  }
  const std::vector<std::string> commands = tq::bench::Firmware2Commands();
  double stackSeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    TqDvConnection connection;
    if (TqDv_OpenSingle(connection) != TQDV_STS_SUCCESS) {
      state.SkipWithError("the library did not open the emulated scanner");
      return;
    }
    char response[512];
    const auto t0 = Clock::now();
    for (const std::string& c : commands) {
      std::int32_t length = sizeof response;
      if (TqCd_CmdAckRes(connection, c.data(), static_cast<std::int32_t>(c.size()), response, &length) !=
          TQDV_STS_SUCCESS) {
        state.SkipWithError("a command failed");
        return;
      }
    }
    const auto t1 = Clock::now();
    TqDv_Close(connection);

    PlainLoop plain;
    if (!plain.ok()) {
      state.SkipWithError("plain libusb did not open the emulated scanner");
      return;
    }
    const auto t2 = Clock::now();
    for (const std::string& c : commands) {
      if (!plain.Exchange(c)) {
        state.SkipWithError("a plain exchange failed");
        return;
      }
    }
    const auto t3 = Clock::now();
    const double stack = std::chrono::duration<double>(t1 - t0).count();
    stackSeconds += stack;
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(stack);
  }
  tq::bench::SetDownloadCounters(state, commands.size(), stackSeconds, plainSeconds);
}

} // namespace

BENCHMARK(BM_Firmware2DownloadUsb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  // umockdev's library must be there from the process's start.
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::strstr(preload, kPreload) == nullptr) {
    ::setenv("LD_PRELOAD", kPreload, 1);
    ::execv("/proc/self/exe", argv);
    return 127;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
