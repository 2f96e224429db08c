/*
 * Picks the runtime folder, turns a path into its full form, and makes and checks a folder. Paths
 * come in and go out as UTF-8 and are converted for the system calls. CheckSafeDir and
 * CanonicalDir report trouble as a DirFault holding the error number, a readable sentence and a
 * kind that callers can branch on.
 */
#include "platform/last_error.h"
#include "platform/runtime_dir_checks.h"
#include "platform/win32/environment.h"
#include "platform/win32/utf16.h"

#include <vector>

#include <windows.h>

namespace platform {

namespace {

// Line ends and the full stop are cut off so that the text fits inside the brackets of a longer
// sentence: "Access is denied." becomes "Access is denied". A number without a text gives "error "
// and the number.
std::string SystemMessage(::DWORD error) {
  wchar_t* text = nullptr;
  const ::DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      n > 0 && text != nullptr ? Utf16ToUtf8(std::wstring_view(text, n)) : "error " + std::to_string(error);
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Three characters are kept so that a drive root stays whole: "C:\tmp\" becomes "C:\tmp", but
// "C:\" is left alone, as "C:" would mean the drive's current folder.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
    path.pop_back();
  }
  return path;
}

} // namespace

// Makes the folder if missing and checks that it is a plain folder. Under
// the user's own temp folder nobody else can write it.
std::optional<DirFault> CheckSafeDir(const std::string& path) {
  const std::wstring wide = Utf8ToUtf16(path);
  // Only the last folder of the path is made; a missing parent is a fault. A plain file of that
  // name also answers ERROR_ALREADY_EXISTS and is caught further down.
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    const ::DWORD err = ::GetLastError();
    return DirFault{static_cast<DWORD>(err), "it cannot be created (" + SystemMessage(err) + ")",
                    DirFaultKind::kCannotCreate, SystemMessage(err)};
  }
  const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const ::DWORD err = ::GetLastError();
    return DirFault{static_cast<DWORD>(err), "it cannot be examined (" + SystemMessage(err) + ")",
                    DirFaultKind::kCannotExamine, SystemMessage(err)};
  }
  // Asked before the folder check, because a link to a folder carries both attributes.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is a symbolic link", DirFaultKind::kSymbolicLink};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is not a folder", DirFaultKind::kNotFolder};
  }
  return std::nullopt;
}

// TQ_RUNTIME_DIR, else a "tq" folder in the user's temp folder (or in
// %LOCALAPPDATA% when there is none).
std::string ChosenRuntimeDir() {
  if (const auto env = EnvironmentValue("TQ_RUNTIME_DIR")) {
    return WithoutTrailingSeparator(*env);
  }
  wchar_t temp[MAX_PATH + 1];
  const ::DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  // On success n leaves out the closing null; a larger n is the size that would have been needed,
  // and temp holds no path.
  if (n > 0 && n <= MAX_PATH) {
    return WithoutTrailingSeparator(Utf16ToUtf8(std::wstring_view(temp, n))) + "\\tq";
  }
  return EnvironmentValue("LOCALAPPDATA").value_or(".") + "\\tq";
}

// Works on the text of the path alone: the folder need not exist and links are not followed. The
// fault is written only on failure and must not be null.
std::optional<std::string> CanonicalDir(const std::string& path, DirFault* fault) {
  const std::wstring wide = Utf8ToUtf16(path);
  const ::DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::vector<wchar_t> buffer(size > 0 ? size : 1);
  const ::DWORD n = size > 0 ? ::GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr) : 0;
  // The first call counts the closing null and the second does not: "C:\b\" gives size 6, then n
  // 5. An n of size or more means that the path no longer fitted.
  if (n == 0 || n >= size) {
    const ::DWORD err = n == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    *fault = DirFault{static_cast<DWORD>(err), "its path cannot be resolved (" + SystemMessage(err) + ")",
                      DirFaultKind::kUnresolvable, SystemMessage(err)};
    return std::nullopt;
  }
  return WithoutTrailingSeparator(Utf16ToUtf8(std::wstring_view(buffer.data(), n)));
}

} // namespace platform
