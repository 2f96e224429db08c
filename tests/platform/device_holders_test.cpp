/*
 * Finds which processes hold a device node open and which driver is bound to a USB interface,
 * using imitation /proc and /sys trees in a temporary folder. Process builds the entries that
 * ProcessesHolding scans, File makes the nodes, and Holding looks a node up by device and inode
 * number.
 */
#include "platform/device_holders.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using platform::DeviceHolder;

// A /proc of its own: each process a folder with its comm and its fd links.
class DeviceHolders : public ::testing::Test {
protected:
  void Process(int pid, const std::string& name, const std::vector<fs::path>& open) {
    const fs::path dir = proc_ / std::to_string(pid);
    fs::create_directories(dir / "fd");
    std::ofstream(dir / "comm") << name << "\n";
    int fd = 0;
    for (const fs::path& file : open) {
      // The links are numbered from 0 in the order given. A link's target need not exist, which
      // lets a test leave one dangling.
      fs::create_symlink(file, dir / "fd" / std::to_string(fd++));
    }
  }
  fs::path File(const std::string& name) {
    const fs::path file = fs::path(temp_.path()) / name;
    std::ofstream(file) << name;
    return file;
  }
  std::vector<DeviceHolder> Holding(const fs::path& file, int self) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    // Matching goes by what a link leads to, not by its text, so the node's device and inode
    // numbers are passed and not its path.
    return platform::ProcessesHolding(proc_.string(), st.st_dev, st.st_ino, self);
  }

  tq::test::TempDir temp_;
  fs::path proc_ = fs::path(temp_.path()) / "proc";
};

TEST_F(DeviceHolders, NamesEveryOtherProcessWithTheNodeOpen) {
  const fs::path node = File("002");
  const fs::path other = File("003");
  Process(812, "gvfs-gphoto2-vo", {other, node});
  // Open twice, yet listed once below.
  Process(90, "sane-daemon", {node, node});
  Process(77, "bash", {other});
  Process(1000, "rv38-update-cli", {node});                  // the caller itself
  fs::create_directories(proc_ / "self");                    // not a process number
  fs::create_directories(proc_ / "555");                     // no fd folder (another user's)
  Process(556, "closed", {fs::path(temp_.path()) / "gone"}); // a dangling link

  // Ordered by number: 90 comes before 812, though as text it would come after.
  EXPECT_EQ(Holding(node, 1000), (std::vector<DeviceHolder>{{90, "sane-daemon"}, {812, "gvfs-gphoto2-vo"}}));
  EXPECT_EQ(Holding(other, 1000), (std::vector<DeviceHolder>{{77, "bash"}, {812, "gvfs-gphoto2-vo"}}));
  EXPECT_TRUE(platform::ProcessesHolding(temp_ / "none", 1, 1, 0).empty());
}

TEST_F(DeviceHolders, ReadsTheDriverBoundToTheInterface) {
  const fs::path sys = fs::path(temp_.path()) / "sys";
  fs::create_directories(sys / "bus/usb/drivers/usb-storage");
  fs::create_directories(sys / "bus/usb/devices/1-2:1.0");
  fs::create_directories(sys / "bus/usb/devices/1-3:1.0");
  // The link is relative to the interface's own folder: four steps up reach sys. The driver's name
  // is the last part of the target.
  fs::create_symlink("../../../../bus/usb/drivers/usb-storage", sys / "bus/usb/devices/1-2:1.0/driver");
  EXPECT_EQ(platform::InterfaceDriver(sys.string(), "1-2:1.0"), "usb-storage");
  EXPECT_EQ(platform::InterfaceDriver(sys.string(), "1-3:1.0"), ""); // none bound
  EXPECT_EQ(platform::InterfaceDriver(sys.string(), "1-4:1.0"), ""); // no such interface
}

TEST(FindDeviceHolders, TellsNothingOfAPathThatIsNoUsbDevice) {
  EXPECT_TRUE(platform::FindDeviceHolders("/tmp/tq/devices/sim").empty());
  EXPECT_TRUE(platform::FindDeviceHolders("").empty());
}

} // namespace
