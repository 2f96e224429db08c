#include "platform/last_error.h"
#include "platform/win32/overlapped_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

// Transfers against a scripted driver: time passes only as the script says,
// so a driver that answers late, or keeps a cancelled transfer, costs nothing.
namespace {

using platform::OverlappedKind;
using platform::TransferResult;

constexpr ::DWORD kStatusCancelled = 0xC0000120;

class ScriptedDriver final : public platform::OverlappedCalls {
public:
  std::deque<std::string> answers; // packets the device has ready
  bool keepsCancelled = false;     // a cancelled transfer never comes back
  std::vector<std::string> written;
  std::vector<::DWORD> waits; // the time-out of each wait
  int starts = 0;
  int cancels = 0;
  // The last transfer as the system was given it.
  OVERLAPPED* lastRecord = nullptr;
  void* lastBytes = nullptr;

  bool Start(HANDLE, bool write, void* buffer, ::DWORD length, OVERLAPPED* ov) override {
    ++starts;
    lastRecord = ov;
    lastBytes = buffer;
    if (write) {
      written.emplace_back(static_cast<const char*>(buffer), length);
      Complete(ov, length);
      return true;
    }
    if (!answers.empty()) {
      const std::string packet = answers.front();
      answers.pop_front();
      const std::size_t n = std::min<std::size_t>(packet.size(), length);
      std::memcpy(buffer, packet.data(), n);
      Complete(ov, static_cast<::DWORD>(n));
      return true;
    }
    ov->Internal = STATUS_PENDING;
    ::SetLastError(ERROR_IO_PENDING);
    return false;
  }

  ::DWORD Wait(HANDLE event, ::DWORD timeoutMs) override {
    waits.push_back(timeoutMs);
    return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  void Cancel(HANDLE, OVERLAPPED* ov) override {
    ++cancels;
    if (!keepsCancelled && ov->Internal == STATUS_PENDING) {
      ov->Internal = kStatusCancelled;
      ::SetEvent(ov->hEvent);
    }
  }

  bool Result(HANDLE, OVERLAPPED* ov, ::DWORD* done) override {
    *done = static_cast<::DWORD>(ov->InternalHigh);
    if (ov->Internal == 0) {
      return true;
    }
    ::SetLastError(ov->Internal == STATUS_PENDING ? ERROR_IO_INCOMPLETE : ERROR_OPERATION_ABORTED);
    return false;
  }

  // The driver finally gives back the transfer it kept, with an answer.
  void AnswerLate(const char* packet) {
    std::memcpy(lastBytes, packet, std::strlen(packet));
    Complete(lastRecord, static_cast<::DWORD>(std::strlen(packet)));
  }

private:
  static void Complete(OVERLAPPED* ov, ::DWORD n) {
    ov->Internal = 0;
    ov->InternalHigh = n;
    ::SetEvent(ov->hEvent);
  }
};

class OverlappedFileTest : public ::testing::Test {
protected:
  std::unique_ptr<platform::DeviceFile> Open(OverlappedKind kind) {
    // Any handle that closes stands for the device: the driver never looks at it.
    const HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return platform::MakeOverlappedFile(handle, GENERIC_READ | GENERIC_WRITE, kind, driver);
  }

  std::string Read(platform::DeviceFile& file, TransferResult expected) {
    char buffer[64] = {};
    platform::DWORD n = 0;
    platform::TransferEvent event = platform::CreateTransferEvent();
    EXPECT_EQ(file.Read(buffer, sizeof buffer, &n, 100, event), expected);
    return std::string(buffer, n);
  }

  TransferResult Write(platform::DeviceFile& file, const std::string& packet) {
    platform::DWORD n = 0;
    platform::TransferEvent event = platform::CreateTransferEvent();
    return file.Write(packet.data(), static_cast<platform::DWORD>(packet.size()), &n, 100, event);
  }

  ScriptedDriver driver;
};

TEST_F(OverlappedFileTest, ACancelledReceiveThatComesBackIsATimeOutAndTheFileStaysUsable) {
  auto file = Open(OverlappedKind::kMessagePipe);
  platform::SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(Read(*file, TransferResult::kTimedOut), "");
  EXPECT_EQ(platform::GetLastError(), 0u);
  EXPECT_EQ(driver.cancels, 1);
  EXPECT_EQ(driver.waits, (std::vector<::DWORD>{100, platform::kCancelWaitMs}));
  driver.answers.push_back("ok");
  EXPECT_EQ(Read(*file, TransferResult::kCompleted), "ok");
}

TEST_F(OverlappedFileTest, ATransferTheDriverKeepsIsGivenUpAfterTheBoundAndNeverTouchesTheCallersBuffer) {
  auto file = Open(OverlappedKind::kDevice);
  driver.keepsCancelled = true;
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  platform::DWORD n = 99;
  platform::TransferEvent event = platform::CreateTransferEvent();

  EXPECT_EQ(file->Read(buffer, sizeof buffer, &n, 100, event), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), static_cast<platform::DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(driver.waits.back(), platform::kCancelWaitMs);
  EXPECT_NE(driver.lastBytes, static_cast<void*>(buffer)); // the file's own bytes went to the driver

  driver.AnswerLate("late");
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  // Nothing more goes to a device that still holds a transfer.
  const int starts = driver.starts;
  EXPECT_EQ(Write(*file, "CD"), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), static_cast<platform::DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(driver.starts, starts);
  EXPECT_TRUE(file->Close());
}

TEST_F(OverlappedFileTest, ADevicesStaleAnswersGoAtOpenAndAfterAReceiveTimedOut) {
  driver.answers = {"old one", "old two"};
  auto file = Open(OverlappedKind::kDevice);
  EXPECT_TRUE(driver.answers.empty());
  // Two answers read at once, a third read that ran out and was cancelled.
  EXPECT_EQ(driver.waits, (std::vector<::DWORD>{platform::kStaleAnswerWaitMs, platform::kCancelWaitMs}));

  EXPECT_EQ(Read(*file, TransferResult::kTimedOut), "");
  driver.answers.push_back("late answer"); // to the command that timed out
  EXPECT_EQ(Write(*file, "CD"), TransferResult::kCompleted);
  EXPECT_TRUE(driver.answers.empty());
  driver.answers.push_back("fresh");
  EXPECT_EQ(Read(*file, TransferResult::kCompleted), "fresh");
  // Without a time-out nothing is dropped.
  driver.answers.push_back("next");
  EXPECT_EQ(Write(*file, "CD"), TransferResult::kCompleted);
  EXPECT_EQ(Read(*file, TransferResult::kCompleted), "next");
  EXPECT_EQ(driver.written, (std::vector<std::string>{"CD", "CD"}));
}

TEST_F(OverlappedFileTest, APipeKeepsWhatWaitsForIt) {
  driver.answers = {"first"};
  auto file = Open(OverlappedKind::kMessagePipe);
  EXPECT_EQ(Read(*file, TransferResult::kCompleted), "first");
}

} // namespace
