#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Who holds a scanner that could not be claimed, as far as the system tells
// an ordinary user: the processes that have its device node open, and the
// kernel driver bound to its interface. Nothing where the system does not
// tell (Windows; another user's processes, whose descriptors cannot be read).
namespace platform {

struct DeviceHolder {
  int pid = 0;
  std::string name; // the process's command name

  bool operator==(const DeviceHolder&) const = default;
};

struct DeviceHolders {
  std::vector<DeviceHolder> processes; // by pid, this process left out
  std::string driver;                  // of the still-image interface; "" when none is bound

  bool empty() const { return processes.empty() && driver.empty(); }
};

// For a device path as discovery gives it (a USB path); empty for others.
DeviceHolders FindDeviceHolders(const std::string& devicePath);

// The seams of the search, for tests: under procRoot ("/proc"), the
// processes but `self` with a descriptor open on the file with this device
// and inode number.
std::vector<DeviceHolder> ProcessesHolding(const std::string& procRoot, std::uint64_t device,
                                           std::uint64_t inode, int self);
// Under sysRoot ("/sys"), the name of the driver bound to the USB interface
// ("1-2:1.0").
std::string InterfaceDriver(const std::string& sysRoot, const std::string& interfaceName);

} // namespace platform
