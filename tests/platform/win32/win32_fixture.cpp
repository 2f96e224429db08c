/*
 * Makes and removes the folder that each test works in, and keeps TQ_RUNTIME_DIR pointed into it
 * meanwhile.
 */
#include "tests/platform/win32/win32_fixture.h"

#include "platform/win32/utf16.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <windows.h>

namespace tq::test {

void Win32Folder::SetUp() {
  // The process id keeps test programs running side by side apart, and this counter the tests
  // within one process.
  static std::atomic<unsigned> next{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  folder_ =
      (base / ("tq-win-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(next++))).string();
  std::filesystem::create_directories(runtimeDir());
  SetRuntimeDir(runtimeDir());
}

void Win32Folder::TearDown() {
  SetRuntimeDir("");
  std::error_code ec;
  // The error_code overload does not throw when a file cannot be removed.
  std::filesystem::remove_all(folder_, ec);
}

void Win32Folder::SetRuntimeDir(const std::string& dir) {
  // Into the system's environment (and the C runtime's copy), as UTF-16.
  ::_wputenv_s(L"TQ_RUNTIME_DIR", platform::Utf8ToUtf16(dir).c_str());
}

} // namespace tq::test
