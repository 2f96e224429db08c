/*
 * Checks how a module handle becomes a file name. The process's own handles lead to the running
 * executable unless a path has been mapped over them, and other handles have a name only while one
 * is mapped. Mappings outlast a single call, so the tests take theirs away again by mapping an
 * empty path.
 */
#include "platform/module.h"

#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;

// The returned length leaves out the terminating zero, and a failed call returns 0, which makes
// this an empty string.
std::string NameOf(HMODULE module) {
  char buf[300];
  const DWORD n = GetModuleFileNameA(module, buf, sizeof buf);
  return std::string(buf, n);
}

// readlink does not terminate what it writes, so the string is built from the returned length; a
// failure gives an empty string.
std::string ThisExecutable() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(Module, SelfAndInstanceNameTheExecutable) {
  EXPECT_NE(InstanceHandle(), kSelfModule);
  EXPECT_NE(InstanceHandle(), kNoModule);
  EXPECT_EQ(NameOf(kSelfModule), ThisExecutable());
  EXPECT_EQ(NameOf(InstanceHandle()), ThisExecutable());
}

TEST(Module, MappedModuleGivesItsPathUntilUnmapped) {
  constexpr HMODULE kModule = 0x6001;
  MapModulePath(kModule, "/tmp/some/where/tool.exe");
  EXPECT_EQ(NameOf(kModule), "/tmp/some/where/tool.exe");
  MapModulePath(kModule, "");
  // Cleared first, so the error seen below was set by the failing call itself.
  SetLastError(0);
  char buf[64];
  EXPECT_EQ(GetModuleFileNameA(kModule, buf, sizeof buf), 0u);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST(Module, MappingTheInstanceOverridesTheExecutable) {
  MapModulePath(InstanceHandle(), "/tmp/x/app.exe");
  EXPECT_EQ(NameOf(kSelfModule), "/tmp/x/app.exe");
  EXPECT_EQ(NameOf(InstanceHandle()), "/tmp/x/app.exe");
  // The path was mapped under InstanceHandle() and is removed under kSelfModule: both handles
  // share one mapping.
  MapModulePath(kSelfModule, "");
  EXPECT_EQ(NameOf(InstanceHandle()), ThisExecutable());
}

TEST(Module, UnknownModulesFail) {
  char buf[64] = "unchanged";
  for (HMODULE module : {kNoModule, HMODULE{0x6002}}) {
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, buf, sizeof buf), 0u);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
}

TEST(Module, SmallBufferCutsTheNameAndSaysSo) {
  constexpr HMODULE kModule = 0x6003;
  MapModulePath(kModule, "/abcdefghij");
  char buf[6];
  SetLastError(0);
  // Six bytes hold five characters and the terminating zero.
  EXPECT_EQ(GetModuleFileNameA(kModule, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "/abcd");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetModuleFileNameA(kModule, nullptr, 0), 0u);
  MapModulePath(kModule, "");
}

} // namespace
