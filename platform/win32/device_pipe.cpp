/*
 * Builds the names that tie an entry in the runtime folder to its pipe, and tests whether a pipe
 * has a server. The pipe root carries a hash of the runtime folder's path, so programs sharing
 * that folder arrive at the same names. Entry names are checked before they are joined to a path.
 */
#include "platform/device_pipe.h"

#include "platform/last_error.h"
#include "platform/name_hash.h"
#include "platform/runtime_dir.h"
#include "platform/win32/utf16.h"

#include <cstdio>

#include <windows.h>

namespace platform {

namespace {

// A name that stays inside its folder and is a valid Windows file name.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) {
    return false;
  }
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

} // namespace

std::optional<std::string> VirtualPipeRoot() {
  const auto dir = RuntimeDir();
  if (!dir) {
    return std::nullopt;
  }
  char tag[17];
  // Sixteen hex digits, padded with zeros, and the terminator fill the 17 bytes exactly.
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(NameHash(*dir)));
  return "\\\\.\\pipe\\tq-" + std::string(tag);
}

std::optional<std::string> VirtualPipeName(std::string_view root, const char* folder, std::string_view name) {
  if (!IsPlainName(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // Folder "devices" and name "a1" give the root followed by \devices\a1.
  return std::string(root) + "\\" + folder + "\\" + std::string(name);
}

std::optional<std::string> VirtualPipeName(const char* folder, std::string_view name) {
  // Checked ahead of the root, so a bad name fails without looking up the runtime folder.
  if (!IsPlainName(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const auto root = VirtualPipeRoot();
  return root ? VirtualPipeName(*root, folder, name) : std::nullopt;
}

std::optional<std::string> VirtualEntryPath(const char* folder, std::string_view name) {
  if (!IsPlainName(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const auto dir = RuntimeSubdir(folder);
  if (!dir) {
    return std::nullopt;
  }
  return *dir + "\\" + std::string(name);
}

bool IsPipePresent(const std::string& pipeName) {
  // 1 ms: 0 would mean the pipe's default wait.
  if (WaitNamedPipeW(Utf8ToUtf16(pipeName).c_str(), 1)) {
    return true;
  }
  const unsigned long err = ::GetLastError();
  // Busy with a client: there all the same.
  return err == ERROR_SEM_TIMEOUT || err == ERROR_PIPE_BUSY;
}

} // namespace platform
