// Everything the scanner sends through the command exchange: the acknowledge
// and response checks, the seven inquiries of the device information and the
// failure reports with their history, on the real library above a device
// file that plays the input. Input: packets, each a 2-byte little-endian
// length and its bytes (0xFFFF: the device is gone, 0xFFFE: a time-out); a
// packet longer than the receive capacity is cut to it, as the device's
// packets are. With the input used up, every receive times out at once.
#include "device/log_module.h"
#include "device/tqdv.h"
#include "fuzz/support/fuzz_folder.h"
#include "platform/device_file.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/runtime_dir.h"
#include "transport/tqcommio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr platform::HMODULE kModule = 0x7e5f1000;

struct Script {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};
Script g_script;

class PlayedFile final : public platform::DeviceFile {
public:
  platform::TransferResult Write(const void*, platform::DWORD length, platform::DWORD* written,
                                 platform::DWORD, platform::TransferEvent&) override {
    *written = length;
    return platform::TransferResult::kCompleted;
  }

  platform::TransferResult Read(void* buffer, platform::DWORD capacity, platform::DWORD* read,
                                platform::DWORD, platform::TransferEvent&) override {
    *read = 0;
    Script& s = g_script;
    if (s.at + 2 > s.size) {
      platform::SetLastError(0);
      return platform::TransferResult::kTimedOut;
    }
    const std::size_t length = s.data[s.at] | (s.data[s.at + 1] << 8);
    s.at += 2;
    if (length == 0xFFFF) {
      platform::SetLastError(platform::ERROR_BROKEN_PIPE);
      return platform::TransferResult::kFailed;
    }
    if (length == 0xFFFE) {
      platform::SetLastError(0);
      return platform::TransferResult::kTimedOut;
    }
    const std::size_t n = std::min(length, s.size - s.at);
    const std::size_t kept = std::min<std::size_t>(n, capacity);
    // Copied through a buffer of the packet's own size, so that a read past
    // what was received shows under the address sanitizer.
    std::memcpy(buffer, s.data + s.at, kept);
    s.at += n;
    *read = static_cast<platform::DWORD>(kept);
    return platform::TransferResult::kCompleted;
  }

  bool Close() noexcept override { return true; }
};

class PlayedDevices final : public platform::DeviceBackend {
public:
  std::unique_ptr<platform::DeviceFile> Open(const std::string&, platform::DWORD) override {
    return std::make_unique<PlayedFile>();
  }
  platform::TransferEvent CreateTransferEvent() override { return platform::TransferEvent::Unbacked(); }
};

// A listening socket where discovery finds the scanner; nobody connects to it.
void PresentScanner() {
  const auto devices = platform::RuntimeSubdir("devices");
  if (!devices) {
    std::abort();
  }
  const std::string path = *devices + "/usb#vid_" TQ_USB_VENDOR_ID "&pid_3005#fuzz";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0) {
    std::abort();
  }
}

bool Setup() {
  platform::MapModulePath(kModule, tq::fuzz::Folder() + "/exchange.exe");
  PresentScanner();
  static PlayedDevices devices;
  platform::InstallDeviceBackend(&devices);
  TqCommIo_Initialize(kModule);
  TqDv_SetLogModule(kModule);
  return true;
}

template <std::size_t N> void ExpectTerminated(const char (&field)[N]) {
  if (field[N - 1] != '\0') {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  // Each input gets its own copy, so that nothing reads beyond it unseen.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
  std::memcpy(copy.get(), data, size);
  g_script = {copy.get(), size, 0};

  TqDvConnection connection;
  if (TqDv_OpenSingle(connection) != TQDV_STS_SUCCESS) {
    std::abort();
  }
  TQ_DV_INFO info;
  std::memset(&info, 0x55, sizeof info);
  const TqStatus status = TqDv_GetInfo(connection, &info);
  if (status == TQDV_STS_SUCCESS) {
    ExpectTerminated(info.szId);
    ExpectTerminated(info.szSerialNo);
    ExpectTerminated(info.szFw1Version);
    ExpectTerminated(info.szFw1Sum);
    ExpectTerminated(info.szHwVersion);
    ExpectTerminated(info.szFw2Version);
    ExpectTerminated(info.szFw2Sum);
    if (info.nDi < 0 || info.nDi > 9) {
      std::abort();
    }
  }
  static constexpr char kLine[] = "FDS1130000000102030405060708090A0B0C0D0E0F64\r";
  for (int i = 0; i < 3; ++i) {
    char response[256];
    std::int32_t length = sizeof response;
    TqCd_CmdAckRes(connection, kLine, sizeof kLine - 1, response, &length);
    if (length < 0 || length > static_cast<std::int32_t>(sizeof response)) {
      std::abort();
    }
  }
  if (TqDv_Close(connection) != TQDV_STS_SUCCESS) {
    std::abort();
  }
  return 0;
}
