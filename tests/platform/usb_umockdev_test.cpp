/*
 * Builds a text description of emulated USB devices, writes it to a temporary file and runs a
 * separate test program against it through the shell. Each device starts as raw descriptor bytes,
 * which are turned into hex and placed in a record with its sysfs attributes and udev properties.
 * The result is judged by the child's exit status and by its captured output, which is also shown
 * when a check fails.
 */
#include "tests/support/ci.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Still-image USB devices emulated by umockdev: its preload library stands in
// for sysfs, udev and usbfs, so libusb finds, opens and claims them. This test
// writes the testbed and runs the checks (platform_usb_umockdev_inner) under
// umockdev-run.
namespace {

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

// USB descriptors are little-endian: 0x3005 is stored as 05 30.
void Put16(std::vector<unsigned char>& v, unsigned value) {
  v.push_back(static_cast<unsigned char>(value & 0xFF));
  v.push_back(static_cast<unsigned char>(value >> 8));
}

// Device, configuration, one interface and its endpoints.
std::vector<unsigned char> Descriptors(unsigned vid, unsigned pid, unsigned char interfaceClass,
                                       const std::vector<std::array<unsigned char, 3>>& endpoints) {
  std::vector<unsigned char> d = {18, 1};
  Put16(d, 0x0200);
  // Class 0 at device level leaves the class to the interface descriptor, which is where
  // interfaceClass goes.
  d.insert(d.end(), {0, 0, 0, 64});
  Put16(d, vid);
  Put16(d, pid);
  Put16(d, 0x0100);
  d.insert(d.end(), {1, 2, 3, 1});
  d.insert(d.end(), {9, 2});
  // The total covers the configuration, the interface and 7 bytes for each endpoint: with two
  // endpoints 9 + 9 + 14 = 32. It must grow with any descriptor added here, or a parser would stop
  // short of it.
  Put16(d, static_cast<unsigned>(9 + 9 + 7 * endpoints.size()));
  d.insert(d.end(), {1, 1, 0, 0x80, 50});
  d.insert(d.end(), {9, 4, 0, 0, static_cast<unsigned char>(endpoints.size()), interfaceClass, 1, 1, 0});
  for (const auto& e : endpoints) { // address, attributes, max packet size / 8
    d.insert(d.end(), {7, 5, e[0], e[1]});
    // Sizes are kept in eighths because 512 doesn't fit an unsigned char: 64 gives 512 and 1 gives
    // 8.
    Put16(d, e[2] * 8u);
    d.push_back(0);
  }
  return d;
}

std::string Record(const std::string& sysPath, int devnum, unsigned vid, unsigned pid,
                   const std::vector<unsigned char>& descriptors) {
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/001/%03d", devnum);
  char ids[64];
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", vid, pid);
  const std::string hex = Hex(descriptors);
  // The same bytes serve as the content of the device node and as the sysfs "descriptors"
  // attribute, so both views agree. node + 12 skips "bus/usb/001/" and leaves the three-digit
  // number, "002" for device 2. The empty line at the end separates the records.
  return "P: " + sysPath + "\nN: " + node + "=" + hex + "\nE: DEVNAME=/dev/" + node +
         "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\nE: BUSNUM=001\nE: DEVNUM=" +
         std::string(node + 12) + "\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
         "\nA: speed=480\nA: bConfigurationValue=1\nA: bNumConfigurations=1\n" + ids +
         "H: descriptors=" + hex + "\n\n";
}

unsigned VendorId() {
  return static_cast<unsigned>(std::stoul(TQ_USB_VENDOR_ID, nullptr, 16));
}

// A root hub, the scanner on port 2, a still-image device without bulk
// endpoints on port 3 and a mass-storage device on port 4.
std::string Testbed() {
  const std::string hub = "/devices/pci0000:00/0000:00:14.0/usb1";
  // The device on port 3 has the scanner's ids and class but just an interrupt endpoint; the one
  // on port 4 has a bulk pair but class 8. Each thus lacks one of the two things the scanner is
  // chosen by.
  return Record(hub, 1, 0x1d6b, 0x0002, Descriptors(0x1d6b, 0x0002, 9, {{0x81, 3, 1}})) +
         Record(hub + "/1-2", 2, VendorId(), 0x3005,
                Descriptors(VendorId(), 0x3005, 6, {{0x81, 2, 64}, {0x02, 2, 64}})) +
         Record(hub + "/1-3", 3, VendorId(), 0x3005, Descriptors(VendorId(), 0x3005, 6, {{0x83, 3, 1}})) +
         Record(hub + "/1-4", 4, 0x0781, 0x5567,
                Descriptors(0x0781, 0x5567, 8, {{0x81, 2, 64}, {0x02, 2, 64}}));
}

class UsbUmockdevTest : public tq::test::RuntimeDirTest {};

TEST_F(UsbUmockdevTest, EmulatedDevicesPassTheInnerTests) {
  if (!tq::test::Installed("/usr/bin/umockdev-run")) {
    TQ_SKIP_UNLESS_CI("umockdev-run is not installed");
  }
  const std::string bed = dir_ / "scanner.umockdev";
  tq::test::WriteFile(bed, Testbed());
  const std::string out = dir_ / "inner.txt";
  // The preload library comes before the sanitizer runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept and joined by a colon: "a=1" becomes
  // "a=1:verify_asan_link_order=0:detect_leaks=0".
  const std::string asanOptions =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0:detect_leaks=0";
  const std::string command = "ASAN_OPTIONS='" + asanOptions + "' /usr/bin/umockdev-run --device '" + bed +
                              "' -- '" TQ_UMOCKDEV_INNER "' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = tq::test::ReadFile(out);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // The exit status alone would also be 0 if no test had run. The count must follow the number of
  // tests in the inner program.
  EXPECT_NE(output.find("[  PASSED  ] 3 tests."), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

} // namespace
