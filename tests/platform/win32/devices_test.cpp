#include "platform/device_file.h"
#include "platform/device_interfaces.h"
#include "platform/last_error.h"
#include "tests/platform/win32/win32_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// The system's device files and interface lists, where no scanner is attached.
namespace tq::test {
namespace {

using Win32Devices = Win32Folder;

TEST_F(Win32Devices, PathsWithNothingBehindThemAreNotFound) {
  // The transport goes on to the next index only on ERROR_FILE_NOT_FOUND.
  const char* paths[] = {
      "\\\\.\\pipe\\DammyBrantelDevice",              // no dummy device, no simulator
      "\\\\.\\pipe\\tq-0000000000000000\\devices\\x", // a simulator's pipe that is gone
      "\\\\.\\UsbTqOmr0",                             // a driver link name
      "\\\\?\\usb#vid_0000&pid_3005#gone#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
  };
  for (const char* path : paths) {
    platform::SetLastError(platform::ERROR_SUCCESS);
    EXPECT_EQ(platform::OpenDeviceFile(path, platform::GENERIC_READ | platform::GENERIC_WRITE), nullptr)
        << path;
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND) << path;
  }
}

// A device that another program has open keeps the system's code, which the
// transport reports as in use (and the log keeps for support).
TEST_F(Win32Devices, APathAnotherOpenerHoldsIsASharingViolation) {
  const std::string held = path("held");
  tq::test::WriteFile(held, "");
  const auto first = platform::OpenDeviceFile(held, platform::GENERIC_READ | platform::GENERIC_WRITE);
  ASSERT_NE(first, nullptr); // exclusive: no share mode
  platform::SetLastError(platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::OpenDeviceFile(held, platform::GENERIC_READ | platform::GENERIC_WRITE), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SHARING_VIOLATION);
}

TEST_F(Win32Devices, OpenWithoutReadOrWriteAccessIsRefused) {
  EXPECT_EQ(platform::OpenDeviceFile("\\\\.\\pipe\\DammyBrantelDevice", 0), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
}

TEST_F(Win32Devices, InterfaceClassesAreListedBySetupApi) {
  for (const std::string_view cls : {platform::kStillImageInterfaceClass, platform::PrivateInterfaceClass1(),
                                     platform::PrivateInterfaceClass2()}) {
    const auto paths = platform::EnumeratePresentInterfaces(cls);
    ASSERT_TRUE(paths) << cls << ": error " << platform::GetLastError();
    for (const auto& path : *paths) {
      EXPECT_EQ(path.find("pid_3005#sim"), std::string::npos) << "no simulator runs here: " << path;
    }
  }
}

TEST_F(Win32Devices, TransferEventIsAnEventHandleThatMovesOnce) {
  platform::TransferEvent event = platform::CreateTransferEvent();
  ASSERT_TRUE(event.valid());
  EXPECT_GT(event.native(), 0);
  platform::TransferEvent moved = std::move(event);
  EXPECT_FALSE(event.valid());
  EXPECT_TRUE(moved.valid());
  moved.Close();
  EXPECT_FALSE(moved.valid());
}

} // namespace
} // namespace tq::test
