#include "tests/platform/win32/win32_fixture.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <windows.h>

namespace tq::test {

void Win32Folder::SetUp() {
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
  std::filesystem::remove_all(folder_, ec);
}

void Win32Folder::SetRuntimeDir(const std::string& dir) {
  // The C runtime's copy of the environment is the one std::getenv reads.
  ::_putenv_s("TQ_RUNTIME_DIR", dir.c_str());
}

} // namespace tq::test
