// The checks on the emulated still-image devices that platform_usb_umockdev_test
// describes: run by that test under umockdev-run, whose preload library
// stands in for sysfs, udev and usbfs; never on their own.
#include "platform/device_file.h"
#include "platform/device_interfaces.h"
#include "platform/device_usb.h"
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string ScannerPath(const char* port) {
  char p[64];
  std::snprintf(p, sizeof p, "usb#vid_%s&pid_3005#1-%s", TQ_USB_VENDOR_ID, port);
  return p;
}

class UsbUmockdevInner : public ::testing::Test {};

TEST_F(UsbUmockdevInner, StillImageDevicesAreListedByBusAndPort) {
  // Port 3 is listed although it has no bulk endpoints: listing goes by the interface class, and
  // only opening refuses the device. The order matters, as the vectors are compared element by
  // element.
  const std::vector<std::string> expected = {ScannerPath("2"), ScannerPath("3")};
  EXPECT_EQ(platform::usb::EnumerateStillImageDevices(), expected);
  const auto present = platform::EnumeratePresentInterfaces(platform::kStillImageInterfaceClass);
  ASSERT_TRUE(present.has_value());
  // Only the first two entries are compared, so interfaces listed after the USB ones don't disturb
  // the check.
  EXPECT_EQ(std::vector<std::string>(present->begin(), present->begin() + 2), expected);
}

TEST_F(UsbUmockdevInner, TheScannerOpensAndItsStillImageInterfaceIsClaimed) {
  auto file = platform::OpenDeviceFile(ScannerPath("2"), platform::GENERIC_READ | platform::GENERIC_WRITE);
  ASSERT_NE(file, nullptr) << platform::GetLastError();
  EXPECT_TRUE(file->Close());
}

TEST_F(UsbUmockdevInner, MissingDevicesAreNotFoundAndDevicesWithoutBulkEndpointsAreRefused) {
  // Cleared first, so that the error read below can only come from this open.
  platform::SetLastError(0);
  EXPECT_EQ(platform::OpenDeviceFile(ScannerPath("5"), platform::GENERIC_READ | platform::GENERIC_WRITE),
            nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  // This device is present, so the error must differ from that of the empty port 5.
  EXPECT_EQ(platform::OpenDeviceFile(ScannerPath("3"), platform::GENERIC_READ | platform::GENERIC_WRITE),
            nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_NOT_SUPPORTED);
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Checked before a test runs, since without the emulation the tests would look at the machine's
  // real devices. The 2 keeps this refusal apart from the 1 that GoogleTest returns for failed
  // tests.
  if (std::getenv("UMOCKDEV_DIR") == nullptr) {
    std::fprintf(stderr, "%s: runs only under umockdev-run, started by platform_usb_umockdev_test\n",
                 argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
