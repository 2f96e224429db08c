#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The system's facts that matter when the tool cannot reach a scanner: what
// runs it, what gives access to the scanner's device nodes.
namespace platform {

using Fact = std::pair<std::string, std::string>; // name, value

// The system and its version (Linux: the distribution, kernel and machine
// from uname; Windows: the version the system reports of itself) and, on
// Linux, the USB library's version.
std::vector<Fact> SystemFacts();

// Where the udev rule named `ruleFile` would be read from, each with whether
// it is there ("regular file", "symbolic link", "missing", ...). Empty on a
// system without udev.
std::vector<Fact> UdevRulePlaces(const std::string& ruleFile);

// The USB device nodes of the vendor id with their owner, group, mode and
// whether this user may read and write them, one a line; empty where the
// system has no such nodes (Windows) or none is attached.
std::vector<std::string> UsbNodesOfVendor(std::uint16_t vendorId);

} // namespace platform
