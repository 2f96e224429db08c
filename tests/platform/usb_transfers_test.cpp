#include "platform/device_file.h"
#include "platform/last_error.h"
#include "sim/usb/gadget.h"
#include "tests/support/ci.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Our USB device files against a device emulated on umockdev's usbfs: the
// real library's bulk transfers, time-outs, halts, unplugs and packet
// boundaries. umockdev's preload library must be there from the start, so
// each test runs itself again in a child process under it.
namespace {

using namespace std::chrono_literals;
using platform::TransferResult;

constexpr char kInnerVariable[] = "TQ_USB_TRANSFERS_INNER";
constexpr platform::DWORD kAccess = platform::GENERIC_READ | platform::GENERIC_WRITE;

bool Inner() {
  return std::getenv(kInnerVariable) != nullptr;
}

std::string ScannerPath() {
  return std::string("usb#vid_") + TQ_USB_VENDOR_ID + "&pid_3005#1-2";
}

// Open descriptors, and how many of them lead into the folder.
struct Descriptors {
  int all = 0;
  int inFolder = 0;
};
Descriptors OpenDescriptors(const std::string& folder) {
  Descriptors n;
  // /proc/self/fd is not what it seems under the preload library.
  if (DIR* d = ::opendir("/dev/fd")) {
    while (dirent* e = ::readdir(d)) {
      char target[4096] = {};
      if (::readlink((std::string("/dev/fd/") + e->d_name).c_str(), target, sizeof target - 1) > 0) {
        ++n.all;
        n.inFolder += std::string(target).starts_with(folder) ? 1 : 0;
      }
    }
    ::closedir(d);
  }
  return n;
}

// Runs the current test in a child process with the preload library.
void RunInner(const tq::test::TempDir& dir) {
  if (!tq::test::Installed("/usr/bin/umockdev-run")) {
    TQ_SKIP_UNLESS_CI("umockdev is not installed");
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string out = dir / "inner.txt";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0:detect_leaks=0";
  const std::string command = std::string(kInnerVariable) +
                              "=1 LD_PRELOAD=libumockdev-preload.so.0 ASAN_OPTIONS='" + asanOptions + "' '" +
                              self + "' --gtest_filter='" + info->test_suite_name() + "." + info->name() +
                              "' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = tq::test::ReadFile(out);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// The emulated scanner: records what the host sends, answers what the test
// queues. Its bulk endpoints are of the parameter's size: 64 bytes (full
// speed) or 512 (high speed).
class UsbTransfers : public ::testing::TestWithParam<std::uint16_t> {
protected:
  void SetUp() override {
    if (!Inner()) {
      RunInner(dir_);
      outside_ = true;
      return;
    }
    gadget_ = std::make_unique<sim::usb::Gadget>(sim::usb::GadgetConfig{
        .vendorId = static_cast<std::uint16_t>(std::stoul(TQ_USB_VENDOR_ID, nullptr, 16)),
        .productId = 0x3005,
        .interfaceClass = 6,
        .maxPacket = GetParam()});
    std::string error;
    ASSERT_TRUE(gadget_->ok(&error)) << error;
    gadget_->OnMessage([this](std::string_view m) {
      std::lock_guard g(lock_);
      received_.emplace_back(m);
    });
    ASSERT_TRUE(gadget_->Plug(&error)) << error;
  }

  std::unique_ptr<platform::DeviceFile> Open() {
    auto file = platform::OpenDeviceFile(ScannerPath(), kAccess);
    EXPECT_NE(file, nullptr) << "last error " << platform::GetLastError();
    return file;
  }

  TransferResult Write(platform::DeviceFile& file, const std::string& bytes,
                       platform::DWORD timeoutMs = 500) {
    platform::DWORD written = 0;
    platform::TransferEvent event = platform::CreateTransferEvent();
    const TransferResult r =
        file.Write(bytes.data(), static_cast<platform::DWORD>(bytes.size()), &written, timeoutMs, event);
    if (r == TransferResult::kCompleted) {
      EXPECT_EQ(written, bytes.size());
    }
    return r;
  }

  struct ReadResult {
    TransferResult result;
    std::string bytes;
  };
  ReadResult Read(platform::DeviceFile& file, platform::DWORD capacity = 512,
                  platform::DWORD timeoutMs = 500) {
    std::string buffer(capacity, '\0');
    platform::DWORD read = 0;
    platform::TransferEvent event = platform::CreateTransferEvent();
    const TransferResult r = file.Read(buffer.data(), capacity, &read, timeoutMs, event);
    buffer.resize(read);
    return {r, buffer};
  }

  std::vector<std::string> Received() {
    std::lock_guard g(lock_);
    return received_;
  }

  tq::test::TempDir dir_;
  // The test ran in its child; its body has nothing left to do here.
  bool outside_ = false;
  std::unique_ptr<sim::usb::Gadget> gadget_;
  std::mutex lock_;
  std::vector<std::string> received_;
};

TEST_P(UsbTransfers, CommandOutAnswerInAndCommandsThatFillTheirLastPacket) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Write(*file, "ID"), TransferResult::kCompleted);
  gadget_->Send(std::string{0x06, '0'});
  const ReadResult ack = Read(*file);
  ASSERT_EQ(ack.result, TransferResult::kCompleted);
  EXPECT_EQ(ack.bytes, (std::string{0x06, '0'}));
  // A command that fills its packet: the zero-length packet after it ends
  // the command, so the next one is not taken as its continuation.
  const std::string full(GetParam(), 'F');
  ASSERT_EQ(Write(*file, full), TransferResult::kCompleted);
  ASSERT_EQ(Write(*file, "MN"), TransferResult::kCompleted);
  EXPECT_EQ(Received(), (std::vector<std::string>{"ID", full, "MN"}));
  EXPECT_TRUE(file->Close());
}

TEST_P(UsbTransfers, AnswersOfExactlyAPacketOrTheBufferAreReadWholeAndAlone) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  for (std::size_t size : {64u, 512u, 128u}) {
    gadget_->Send(std::string(size, 'x'));
    gadget_->Send("next");
    const ReadResult whole = Read(*file, 512);
    ASSERT_EQ(whole.result, TransferResult::kCompleted) << size;
    EXPECT_EQ(whole.bytes.size(), size);
    const ReadResult after = Read(*file, 512);
    ASSERT_EQ(after.result, TransferResult::kCompleted) << size;
    EXPECT_EQ(after.bytes, "next") << size;
  }
}

TEST_P(UsbTransfers, AnswerLongerThanTheBufferIsCutAndItsRestDropped) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  gadget_->Send(std::string(512, 'a') + std::string(700, 'b'));
  gadget_->Send("next");
  const ReadResult cut = Read(*file, 512);
  ASSERT_EQ(cut.result, TransferResult::kCompleted);
  EXPECT_EQ(cut.bytes, std::string(512, 'a'));
  const ReadResult after = Read(*file, 512);
  ASSERT_EQ(after.result, TransferResult::kCompleted);
  EXPECT_EQ(after.bytes, "next");
  EXPECT_EQ(gadget_->pendingIn(), 0u);
}

TEST_P(UsbTransfers, LateAnswerAfterATimeOutIsNotTakenForTheNextCommands) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Write(*file, "FD1"), TransferResult::kCompleted);
  platform::SetLastError(123);
  const ReadResult silent = Read(*file, 512, 100);
  EXPECT_EQ(silent.result, TransferResult::kTimedOut);
  EXPECT_TRUE(silent.bytes.empty());
  EXPECT_EQ(platform::GetLastError(), 0u);
  EXPECT_GE(gadget_->counts().discarded, 1);
  // The scanner answers the first command late, then the second in time.
  gadget_->Send("late ack");
  gadget_->Send("late response");
  ASSERT_EQ(Write(*file, "FD2"), TransferResult::kCompleted);
  gadget_->Send("ack 2");
  const ReadResult ack = Read(*file);
  ASSERT_EQ(ack.result, TransferResult::kCompleted);
  EXPECT_EQ(ack.bytes, "ack 2");
}

TEST_P(UsbTransfers, AnswersLeftByAnEarlierSessionAreDroppedAtOpen) {
  if (outside_) {
    return;
  }
  {
    // An earlier run timed out and went; its answers came afterwards.
    auto earlier = Open();
    ASSERT_NE(earlier, nullptr);
    ASSERT_EQ(Write(*earlier, "FD1"), TransferResult::kCompleted);
    EXPECT_EQ(Read(*earlier, 512, 50).result, TransferResult::kTimedOut);
    EXPECT_TRUE(earlier->Close());
  }
  gadget_->Send(std::string{0x06, '0'});
  gadget_->Send("FD00,");
  const auto start = std::chrono::steady_clock::now();
  auto file = Open();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_NE(file, nullptr);
  std::printf("open with two stale answers: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(gadget_->pendingIn(), 0u);
  ASSERT_EQ(Write(*file, "ID"), TransferResult::kCompleted);
  gadget_->Send("fresh");
  EXPECT_EQ(Read(*file).bytes, "fresh");
}

TEST_P(UsbTransfers, StallFailsTheReadAndIsClearedForWhatFollows) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Write(*file, "FD"), TransferResult::kCompleted);
  gadget_->Stall();
  const ReadResult stalled = Read(*file);
  EXPECT_EQ(stalled.result, TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_GEN_FAILURE);
  EXPECT_GE(gadget_->counts().clearHalts, 1);
  EXPECT_TRUE(file->Close());
  auto next = Open();
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(Write(*next, "ID"), TransferResult::kCompleted);
  gadget_->Send("answer");
  EXPECT_EQ(Read(*next).bytes, "answer");
}

TEST_P(UsbTransfers, UnplugInTheMiddleOfAReadFailsItAtOnceAndLeavesNothingOpen) {
  if (outside_) {
    return;
  }
  const Descriptors before = OpenDescriptors(gadget_->rootDir());
  auto file = Open();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Write(*file, "FD"), TransferResult::kCompleted);
  // Pulled while the read waits in the device.
  std::thread cable([&] {
    EXPECT_TRUE(gadget_->AwaitHostReading(5s));
    gadget_->Unplug();
  });
  const auto start = std::chrono::steady_clock::now();
  const ReadResult gone = Read(*file, 512, 17000);
  const auto took = std::chrono::steady_clock::now() - start;
  cable.join();
  EXPECT_EQ(gone.result, TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_LT(took, 5s);
  // Whatever follows fails the same way, and closing still succeeds.
  EXPECT_EQ(Write(*file, "FD"), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(file->Close());
  file.reset();
  // Our own descriptor would be one into the testbed's folder. The
  // emulation closes its socket for the node on its own thread, not always
  // at once, so the total only must not have grown.
  const Descriptors after = OpenDescriptors(gadget_->rootDir());
  EXPECT_LE(after.all, before.all);
  EXPECT_EQ(after.inFolder, 0);
  platform::SetLastError(0);
  EXPECT_EQ(platform::OpenDeviceFile(ScannerPath(), kAccess), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_P(UsbTransfers, ReEnumeratedDeviceOpensAgainOnTheSamePath) {
  if (outside_) {
    return;
  }
  auto file = Open();
  ASSERT_NE(file, nullptr);
  const int first = gadget_->deviceNumber();
  gadget_->Unplug();
  ASSERT_TRUE(gadget_->Plug());
  EXPECT_EQ(gadget_->deviceNumber(), first + 1);
  // The old file is of the device that went.
  EXPECT_EQ(Write(*file, "ID"), TransferResult::kFailed);
  EXPECT_TRUE(file->Close());
  auto again = Open();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(Write(*again, "ID"), TransferResult::kCompleted);
  gadget_->Send("back");
  EXPECT_EQ(Read(*again).bytes, "back");
  EXPECT_EQ(Received(), (std::vector<std::string>{"ID"}));
}

INSTANTIATE_TEST_SUITE_P(Speed, UsbTransfers, ::testing::Values(std::uint16_t{64}, std::uint16_t{512}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& info) {
                           return info.param == 64 ? std::string("full") : std::string("high");
                         });

} // namespace
