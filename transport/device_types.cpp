#include "transport/device_types.h"

#include "platform/device_file.h"
#include "platform/device_interfaces.h"
#include "platform/last_error.h"
#include "transport/tqcommio.h"
#include "transport/vendor_id.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace tqcommio {

namespace {

enum class PathKind {
  kDummyPipe,   // the same pipe for every index
  kLinkName,    // a driver link name numbered by the index
  kPlainEnum,   // the index-th present interface of a private class
  kFilteredEnum // the index-th present still-image interface with the product pattern
};

enum class PrivateClass { kNone, kFirst, kSecond };

struct DeviceTypeRow {
  PathKind kind;
  PrivateClass privateClass;
  std::string_view productId; // of a filtered enumeration
  bool threeFiles;
};

// Indexed by device type 0 to 5.
constexpr DeviceTypeRow kDeviceTypes[kLastType + 1] = {
    {PathKind::kLinkName, PrivateClass::kNone, {}, false},
    {PathKind::kPlainEnum, PrivateClass::kFirst, {}, false},
    {PathKind::kFilteredEnum, PrivateClass::kNone, "2000", false},
    {PathKind::kPlainEnum, PrivateClass::kSecond, {}, false},
    {PathKind::kFilteredEnum, PrivateClass::kNone, "2002", true},
    {PathKind::kFilteredEnum, PrivateClass::kNone, "3005", false},
};

constexpr DeviceTypeRow kDummyRow = {PathKind::kDummyPipe, PrivateClass::kNone, {}, false};

const DeviceTypeRow& RowOf(std::int32_t type) {
  return type >= kFirstType && type <= kLastType ? kDeviceTypes[type] : kDummyRow;
}

// The path goes into the record cut to 255 characters.
void StorePath(TqCommIoRecord& record, std::string_view path) {
  const std::size_t n = std::min(path.size(), kDevicePathSize - 1);
  std::memcpy(record.devicePath, path.data(), n);
  record.devicePath[n] = '\0';
}

bool PlainEnumPath(TqCommIoRecord& record, std::string_view interfaceClass, int index) {
  const auto paths = platform::EnumeratePresentInterfaces(interfaceClass);
  if (!paths || static_cast<std::size_t>(index) >= paths->size()) {
    return false;
  }
  StorePath(record, (*paths)[static_cast<std::size_t>(index)]);
  return true;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Drivers write the hardware id in either case ("USB#VID_04C5&PID_3005#...").
bool ContainsIgnoringCase(std::string_view text, std::string_view pattern) {
  const auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                              [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  return it != text.end() || pattern.empty();
}

// The enumeration is made afresh for every index, as devices come and go.
bool FilteredEnumPath(TqCommIoRecord& record, std::string_view pattern, int index) {
  const auto paths = platform::EnumeratePresentInterfaces(platform::kStillImageInterfaceClass);
  if (!paths) {
    return false;
  }
  int matches = 0;
  for (const auto& path : *paths) {
    if (ContainsIgnoringCase(path, pattern)) {
      if (matches == index) {
        StorePath(record, path);
        return true;
      }
      ++matches;
    }
  }
  return false;
}

// Releases files that were opened before a later open failed, keeping that
// open's error.
bool DropAll(std::initializer_list<std::shared_ptr<platform::DeviceFile>*> files) {
  const platform::DWORD err = platform::GetLastError();
  for (auto* f : files) {
    f->reset();
  }
  platform::SetLastError(err);
  return false;
}

bool OpenFiles(TqCommIoRecord& record) {
  const std::string path = record.devicePath;
  if (!RowOf(record.deviceType).threeFiles) {
    std::shared_ptr<platform::DeviceFile> file =
        platform::OpenDeviceFile(path, platform::GENERIC_READ | platform::GENERIC_WRITE);
    if (!file) {
      return false;
    }
    record.writeHandle = file;
    record.readHandle = file;
    return true;
  }
  // Writes go to "\0", reads come from "\1", and "\2" is only held open. The
  // first failure ends the attempt, so its error is the one reported.
  std::shared_ptr<platform::DeviceFile> write =
      platform::OpenDeviceFile(path + "\\0", platform::GENERIC_WRITE);
  if (!write) {
    return false;
  }
  std::shared_ptr<platform::DeviceFile> read = platform::OpenDeviceFile(path + "\\1", platform::GENERIC_READ);
  if (!read) {
    return DropAll({&write});
  }
  std::shared_ptr<platform::DeviceFile> aux = platform::OpenDeviceFile(path + "\\2", platform::GENERIC_READ);
  if (!aux) {
    return DropAll({&write, &read});
  }
  record.writeHandle = std::move(write);
  record.readHandle = std::move(read);
  record.auxHandle = std::move(aux);
  return true;
}

} // namespace

const char kModelTable[kLastType + 1][kModelRowSize] = {
    "PL-4100,PL-4700", "PL-62D/RA,PL-67D/RA", "PM-7200", "PN-400", "PQB-80", "RV-38T/LM",
};

std::string ProductPattern(std::int32_t type) {
  const std::string_view product = ProductId(type);
  if (product.empty()) {
    return {};
  }
  return "vid_" + FormatId(TqCommIo_VendorId()) + "&pid_" + std::string(product);
}

std::string_view ProductId(std::int32_t type) {
  return RowOf(type).kind == PathKind::kFilteredEnum ? RowOf(type).productId : std::string_view{};
}

bool FormDevicePath(TqCommIoRecord& record, int index) {
  const DeviceTypeRow& row = RowOf(record.deviceType);
  switch (row.kind) {
  case PathKind::kDummyPipe:
    StorePath(record, kDummyPipePath);
    return true;
  case PathKind::kLinkName:
    std::snprintf(record.devicePath, kDevicePathSize, "\\\\.\\UsbTqOmr%d", index);
    return true;
  case PathKind::kPlainEnum:
    return PlainEnumPath(record,
                         row.privateClass == PrivateClass::kFirst ? platform::PrivateInterfaceClass1()
                                                                  : platform::PrivateInterfaceClass2(),
                         index);
  case PathKind::kFilteredEnum:
    return FilteredEnumPath(record, ProductPattern(record.deviceType), index);
  }
  return false;
}

bool OpenDeviceHandles(TqCommIoRecord& record) {
  try {
    return OpenFiles(record);
  } catch (...) {
    platform::SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

} // namespace tqcommio
