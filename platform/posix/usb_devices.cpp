/*
 * Finds USB devices with a still-image interface through libusb and opens one by its textual path.
 * A device is recognised by comparing its location (vendor, product, bus and port chain) with the
 * parsed path, so the same path still fits after the device gets a new address on the same port.
 * Each public function starts a session of its own and lists the devices afresh; nothing is kept
 * between calls. Opening selects an interface, claims it and hands session and handle to
 * MakeUsbDeviceFile, reporting failures through SetLastError.
 */
#include "platform/device_usb.h"

#include "platform/last_error.h"
#include "platform/posix/usb_device_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <libusb.h>

namespace platform::usb {

namespace {

// Size of the port buffer in LocationOf. It matches the parser's limit, so a path formatted from a
// listed device is never too deep to be parsed again.
constexpr int kMaxPortNumbers = 7;

// The devices of a session, freed with the scope (an opened device keeps its
// own reference).
class DeviceList {
public:
  explicit DeviceList(libusb_context* ctx) {
    // A negative count is an error code; the list then stays null, begin() and end() are both
    // null, and a loop over it runs zero times.
    const ssize_t n = libusb_get_device_list(ctx, &list_);
    count_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n < 0) {
      list_ = nullptr;
    }
  }
  ~DeviceList() {
    if (list_) {
      // The 1 also drops the list's reference on each device, so a bare device pointer must not be
      // used after this unless it was opened.
      libusb_free_device_list(list_, 1);
    }
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  libusb_device* const* begin() const { return list_; }
  libusb_device* const* end() const { return list_ ? list_ + count_ : nullptr; }

private:
  libusb_device** list_ = nullptr;
  std::size_t count_ = 0;
};

std::vector<InterfaceInfo> ReadInterfaces(libusb_device* dev) {
  std::vector<InterfaceInfo> result;
  libusb_config_descriptor* cfg = nullptr;
  // A device that is not configured has no active configuration; its first one is read instead.
  if (libusb_get_active_config_descriptor(dev, &cfg) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(dev, 0, &cfg) != LIBUSB_SUCCESS) {
    return result;
  }
  for (int i = 0; i < cfg->bNumInterfaces; ++i) {
    const libusb_interface& itf = cfg->interface[i];
    // Each alternate setting becomes an entry of its own, since its endpoints can differ and the
    // opener has to know which setting to select.
    for (int a = 0; a < itf.num_altsetting; ++a) {
      const libusb_interface_descriptor& d = itf.altsetting[a];
      InterfaceInfo info;
      info.number = d.bInterfaceNumber;
      info.alternateSetting = d.bAlternateSetting;
      info.interfaceClass = d.bInterfaceClass;
      for (int e = 0; e < d.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = d.endpoint[e];
        info.endpoints.push_back({ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize});
      }
      result.push_back(std::move(info));
    }
  }
  libusb_free_config_descriptor(cfg);
  return result;
}

std::optional<UsbLocation> LocationOf(libusb_device* dev) {
  libusb_device_descriptor desc{};
  if (libusb_get_device_descriptor(dev, &desc) != LIBUSB_SUCCESS) {
    return std::nullopt;
  }
  std::uint8_t ports[kMaxPortNumbers];
  const int n = libusb_get_port_numbers(dev, ports, kMaxPortNumbers);
  if (n <= 0) {
    return std::nullopt; // a root hub, or too deep to name
  }
  UsbLocation loc;
  loc.vendorId = desc.idVendor;
  loc.productId = desc.idProduct;
  loc.bus = libusb_get_bus_number(dev);
  loc.ports.assign(ports, ports + n);
  return loc;
}

// Maps failures of open, claim and setting selection alike: a device that vanished after being
// listed reads as a missing file, an interface held by someone else as a sharing violation.
DWORD OpenError(int rc) {
  switch (rc) {
  case LIBUSB_ERROR_ACCESS:
    return ERROR_ACCESS_DENIED;
  case LIBUSB_ERROR_NO_DEVICE:
  case LIBUSB_ERROR_NOT_FOUND:
    return ERROR_FILE_NOT_FOUND;
  case LIBUSB_ERROR_BUSY:
    return ERROR_SHARING_VIOLATION;
  case LIBUSB_ERROR_NO_MEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_GEN_FAILURE;
  }
}

} // namespace

std::vector<std::string> EnumerateStillImageDevices() {
  std::vector<std::string> paths;
  Session session;
  if (!session.get()) {
    return paths;
  }
  // Declared after the session, so it is destroyed first: the list must be freed before
  // libusb_exit.
  DeviceList devices(session.get());
  for (libusb_device* dev : devices) {
    auto loc = LocationOf(dev);
    if (loc && HasStillImageInterface(ReadInterfaces(dev))) {
      paths.push_back(FormatUsbPath(*loc));
    }
  }
  // Text order, not numeric: a path ending in 1-10 comes before one ending in 1-2.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string DeviceNodeOf(const std::string& path) {
  const auto wanted = ParseUsbPath(path);
  Session session;
  if (!wanted || !session.get()) {
    return {};
  }
  DeviceList devices(session.get());
  for (libusb_device* dev : devices) {
    // The parsed path is known to hold a value here, so a device without a location (nullopt)
    // never matches.
    if (LocationOf(dev) == wanted) {
      char node[32];
      // Bus 1, address 5 gives /dev/bus/usb/001/005. The address changes when the device is
      // plugged in again, so the result holds only for the current connection.
      std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u",
                    static_cast<unsigned>(libusb_get_bus_number(dev)),
                    static_cast<unsigned>(libusb_get_device_address(dev)));
      return node;
    }
  }
  return {};
}

std::unique_ptr<DeviceFile> OpenUsbDeviceFile(const std::string& path, DWORD access) {
  const auto wanted = ParseUsbPath(path);
  auto session = std::make_unique<Session>();
  if (!wanted || !session->get()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  libusb_device_handle* handle = nullptr;
  std::optional<StillImageChoice> choice;
  {
    // This scope frees the list before the session is moved away; the opened handle keeps its own
    // device reference.
    DeviceList devices(session->get());
    libusb_device* found = nullptr;
    for (libusb_device* dev : devices) {
      if (LocationOf(dev) == wanted) {
        found = dev;
        break;
      }
    }
    if (!found) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    choice = SelectStillImageInterface(ReadInterfaces(found));
    if (!choice) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    if (const int rc = libusb_open(found, &handle); rc != LIBUSB_SUCCESS) {
      SetLastError(OpenError(rc));
      return nullptr;
    }
  }
  if (const int rc = libusb_claim_interface(handle, choice->interfaceNumber); rc != LIBUSB_SUCCESS) {
    // Nothing owns the handle yet, so each failure path closes it by hand, and does so before the
    // session ends on return.
    libusb_close(handle);
    SetLastError(OpenError(rc));
    return nullptr;
  }
  // The interface must be claimed before its setting can be changed, hence this order.
  if (choice->alternateSetting != 0) {
    if (const int rc =
            libusb_set_interface_alt_setting(handle, choice->interfaceNumber, choice->alternateSetting);
        rc != LIBUSB_SUCCESS) {
      libusb_release_interface(handle, choice->interfaceNumber);
      libusb_close(handle);
      SetLastError(OpenError(rc));
      return nullptr;
    }
  }
  // The file owns the handle from here on, also when it cannot be made.
  return MakeUsbDeviceFile(std::move(session), handle, *choice, access);
}

} // namespace platform::usb
