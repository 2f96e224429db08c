/*
 * Finds what may be keeping a USB device busy: the kernel driver bound to its interface, read from
 * sysfs, and the processes that have its device node open, read from /proc. The device path is
 * turned into a sysfs name for the first and a node for the second. Whatever cannot be read is
 * left empty or out of the list, and no error is reported.
 */
#include "platform/device_holders.h"

#include "platform/device_node.h"
#include "platform/device_usb.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsNumber(const char* text) {
  // Without this an empty text would pass the loop and count as a number.
  if (*text == '\0') {
    return false;
  }
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') {
      return false;
    }
  }
  return true;
}

// A folder's entries, without . and ..; nothing when it cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    // Keeps only names made of digits, which are the processes in /proc and the descriptors in an
    // fd folder; entries such as "self" drop out too.
    if (IsNumber(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  return names;
}

// The name is empty when the process has ended in the meantime, as getline then reads nothing.
std::string CommandName(const std::string& procDir) {
  std::ifstream in(procDir + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

} // namespace

std::vector<DeviceHolder> ProcessesHolding(const std::string& procRoot, std::uint64_t device,
                                           std::uint64_t inode, int self) {
  std::vector<DeviceHolder> holders;
  for (const std::string& pid : Entries(procRoot)) {
    const int number = std::atoi(pid.c_str());
    if (number == self) {
      continue;
    }
    const std::string procDir = procRoot + "/" + pid;
    // Another user's descriptors cannot be read: that process is not named.
    for (const std::string& fd : Entries(procDir + "/fd")) {
      struct stat st {};
      // stat follows the descriptor's link to the open file itself, so a node opened under another
      // name matches as well.
      if (::stat((procDir + "/fd/" + fd).c_str(), &st) == 0 &&
          static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode) {
        holders.push_back({number, CommandName(procDir)});
        // A process that has the node open more than once is listed once.
        break;
      }
    }
  }
  std::sort(holders.begin(), holders.end(),
            [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
  return holders;
}

std::string InterfaceDriver(const std::string& sysRoot, const std::string& interfaceName) {
  char target[4096];
  const std::string link = sysRoot + "/bus/usb/devices/" + interfaceName + "/driver";
  // readlink adds no terminating zero, so the string is built from the length it returns. A
  // failure usually means that no driver is bound.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) {
    return {};
  }
  const std::string path(target, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  // A target such as ../../bus/usb/drivers/usbfs gives "usbfs".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

DeviceHolders FindDeviceHolders(const std::string& devicePath) {
  DeviceHolders found;
  const auto location = usb::ParseUsbPath(devicePath);
  if (!location || location->ports.empty()) {
    return found;
  }
  // Bus 1 with ports 2 and 3 gives "1-2.3", whose interface is then "1-2.3:1.0": configuration 1,
  // interface 0.
  std::string name = std::to_string(location->bus) + "-";
  for (std::size_t i = 0; i < location->ports.size(); ++i) {
    name += (i > 0 ? "." : "") + std::to_string(location->ports[i]);
  }
  // The scanner has one interface, the still-image one.
  found.driver = InterfaceDriver("/sys", name + ":1.0");
  const std::string node = DeviceNodeOf(devicePath);
  struct stat st {};
  // A path that comes back unchanged is taken to have no node, and the process search is skipped.
  if (node != devicePath && ::stat(node.c_str(), &st) == 0) {
    found.processes = ProcessesHolding("/proc", static_cast<std::uint64_t>(st.st_dev),
                                       static_cast<std::uint64_t>(st.st_ino), static_cast<int>(::getpid()));
  }
  return found;
}

} // namespace platform
