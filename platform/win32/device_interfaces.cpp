/*
 * Lists the paths of one class of device interfaces, joining what the system reports with the
 * pipes of simulated devices. On the system side the class text becomes a GUID, a SetupAPI set is
 * walked by index, and each interface is asked for its path. On the virtual side the file names in
 * a runtime folder are turned into pipe names, and those with a live server are kept. Each source
 * may fail alone; the joined list fails when both do, or when an exception is caught.
 */
#include "platform/device_interfaces.h"

#include "platform/device_pipe.h"
#include "platform/last_error.h"
#include "platform/runtime_dir.h"
#include "platform/win32/utf16.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <windows.h>

#include <setupapi.h>

namespace platform {

namespace {

// Gives -1 for anything but a hex digit, which ParseGuid takes as the sign to reject the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits of either case.
std::optional<GUID> ParseGuid(std::string_view text) {
  // Serves as both the length check and the mask: X stands for a digit, and every other character
  // must match exactly.
  constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kShape.size()) {
    return std::nullopt;
  }
  std::uint8_t bytes[16] = {};
  int nibble = 0;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != 'X') {
      if (text[i] != kShape[i]) {
        return std::nullopt;
      }
      continue;
    }
    const int d = HexDigit(text[i]);
    if (d < 0) {
      return std::nullopt;
    }
    // Two digits fill a byte, high one first: for "4F" the byte becomes 0x04, then 0x40 | 0x0F =
    // 0x4F. The 32 digits of the shape fill the 16 bytes exactly.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | d);
    ++nibble;
  }
  GUID guid{};
  // The text has the most significant byte first, so the integer fields are put together by
  // shifts: "{12345678-" gives 0x12345678. Data4 is a byte array and keeps the order of the text.
  guid.Data1 = static_cast<unsigned long>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid.Data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
  std::copy(bytes + 8, bytes + 16, guid.Data4);
  return guid;
}

// Owns the set, so that every return from the listing loop frees it. It cannot be copied, since
// two owners would destroy the same set twice.
class DeviceInfoList {
public:
  explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
  ~DeviceInfoList() {
    if (set_ != INVALID_HANDLE_VALUE) {
      SetupDiDestroyDeviceInfoList(set_);
    }
  }
  DeviceInfoList(const DeviceInfoList&) = delete;
  DeviceInfoList& operator=(const DeviceInfoList&) = delete;
  HDEVINFO get() const { return set_; }

private:
  HDEVINFO set_;
};

// The interface's path, or nothing when it went away while being asked.
std::optional<std::string> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
  unsigned long size = 0;
  // Asked without a buffer, the call is expected to fail and give the size needed, in bytes; any
  // other outcome counts as no path.
  if (SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    return std::nullopt;
  }
  // Aligned for the structure at its start.
  std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  // The size of the fixed structure, not of the buffer: the system checks it as a version mark and
  // takes the buffer's length separately.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
    return std::nullopt;
  }
  return Utf16ToUtf8(detail->DevicePath);
}

// The present interfaces of the class that the system knows; nothing, with
// the last-error value set, when it cannot list them.
std::optional<std::vector<std::string>> SystemInterfaces(std::string_view interfaceClass) {
  const auto guid = ParseGuid(interfaceClass);
  if (!guid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  DeviceInfoList set(SetupDiGetClassDevsW(&*guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (set.get() == INVALID_HANDLE_VALUE) {
    SetLastError(static_cast<DWORD>(::GetLastError()));
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (unsigned long i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // Running out of items is the normal end of the loop. Any other error discards the paths found
    // so far, so a caller never takes a partial list for a full one.
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &*guid, i, &data)) {
      const unsigned long err = ::GetLastError();
      if (err == ERROR_NO_MORE_ITEMS) {
        return paths;
      }
      SetLastError(static_cast<DWORD>(err));
      return std::nullopt;
    }
    if (auto path = InterfacePath(set.get(), data)) {
      paths.push_back(std::move(*path));
    }
  }
}

// The entry names in a folder (no sub-folders), sorted bytewise.
std::vector<std::string> EntriesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW(Utf8ToUtf16(folder + "\\*").c_str(), &found);
  // A folder that cannot be searched gives the same empty list as a folder without files.
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    // This also leaves out "." and "..", which are directories.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.push_back(Utf16ToUtf8(found.cFileName));
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// The pipes of the entries whose server is still there.
std::vector<std::string> PresentPipes(const std::string& folder, const std::string& pipeFolder) {
  std::vector<std::string> pipes;
  // Worked out once for the whole folder, not again for each entry.
  const auto root = VirtualPipeRoot();
  if (!root) {
    return pipes;
  }
  for (const auto& name : EntriesIn(folder)) {
    auto pipe = VirtualPipeName(*root, pipeFolder.c_str(), name);
    if (pipe && IsPipePresent(*pipe)) {
      pipes.push_back(std::move(*pipe));
    }
  }
  return pipes;
}

} // namespace

std::optional<std::vector<std::string>> EnumerateVirtualInterfaces(std::string_view interfaceClass) {
  try {
    auto devices = RuntimeSubdir("devices");
    if (!devices) {
      return std::nullopt;
    }
    if (interfaceClass == kStillImageInterfaceClass) {
      return PresentPipes(*devices, "devices");
    }
    // The text is about to become part of a folder path and a pipe name. Parsing it first lets
    // through just braces, hyphens and hex digits, so it cannot lead out of "devices". Other text
    // gives an empty list, not a failure.
    if (!ParseGuid(interfaceClass)) {
      return std::vector<std::string>{};
    }
    const std::string sub = std::string(interfaceClass);
    return PresentPipes(*devices + "\\" + sub, "devices\\" + sub);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>> EnumeratePresentInterfaces(std::string_view interfaceClass) {
  try {
    auto paths = SystemInterfaces(interfaceClass);
    // Kept now because the virtual lookup may overwrite the thread's value; it is put back when
    // both sources fail.
    const DWORD systemError = GetLastError();
    auto virtualPaths = EnumerateVirtualInterfaces(interfaceClass);
    if (!paths && !virtualPaths) {
      SetLastError(systemError);
      return std::nullopt;
    }
    std::vector<std::string> all = paths ? std::move(*paths) : std::vector<std::string>{};
    if (virtualPaths) {
      all.insert(all.end(), virtualPaths->begin(), virtualPaths->end());
    }
    return all;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
}

} // namespace platform
