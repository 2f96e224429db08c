#pragma once

#include "transport/state.h"
#include "transport/tqcommio.h"

#include <cstdint>
#include <string>
#include <vector>

// What the transport can tell about the devices around it, beyond opening
// one: every device of a product whatever its vendor, and why the last open
// could not open a device that was there.
namespace tqcommio {

// A still-image interface of the device type's product.
struct Candidate {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool vendorMatches = false; // the vendor id in effect
};

// Every still-image interface present now whose path names the product of a
// filtered device type (type 5: 3005), whatever its vendor, in enumeration
// order. Nothing is opened.
std::vector<Candidate> FindCandidates(std::int32_t type = TQIO_DEVICE_RV38);

// Why the last open attempt could not open a device that was there (see
// TqCommIo_OpenDeviceAt); empty when nothing of the kind happened.
OpenProblem LastOpenProblem();

} // namespace tqcommio
