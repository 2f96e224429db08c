/*
 * Checks that a ScannerLock on a key shuts out other takers for as long as it lives, from
 * whichever thread it was taken. The lock is a mutex in the Global namespace whose name joins a
 * hash of TQ_LOCK_DIR with the key's own lock name. The fixture sets that variable to a folder of
 * the test, so the tests can rebuild the name and look the mutex up directly.
 */
#include "platform/last_error.h"
#include "platform/name_hash.h"
#include "platform/scanner_lock.h"
#include "platform/win32/utf16.h"
#include "tests/platform/win32/win32_fixture.h"

#include <cstdint>
#include <string>
#include <thread>

#include <windows.h>

namespace {

using platform::LockState;
using platform::ScannerLock;

constexpr char kKey[] = "serial.A12345678";

class Win32ScannerLock : public tq::test::Win32Folder {
protected:
  // The base comes first here and last in TearDown, so its folder is there for the whole time the
  // variable points to it.
  void SetUp() override {
    Win32Folder::SetUp();
    // Names of this test's own, as the other tests' and programs' differ.
    ::_wputenv_s(L"TQ_LOCK_DIR", platform::Utf8ToUtf16(path("locks")).c_str());
  }
  void TearDown() override {
    ::_wputenv_s(L"TQ_LOCK_DIR", L"");
    Win32Folder::TearDown();
  }
};

TEST_F(Win32ScannerLock, AKeyIsBusyWhileItsMutexLivesWhicheverThreadTookIt) {
  ScannerLock held;
  // Taken on a thread that ends: the mutex is not owned, its existence holds.
  std::thread([&held] { held = ScannerLock::Take(kKey); }).join();
  ASSERT_TRUE(held.held());
  // The same process is refused as well: a second Take gives a Busy lock with an error code
  // instead of sharing the first.
  const ScannerLock again = ScannerLock::Take(kKey);
  EXPECT_EQ(again.state(), LockState::Busy);
  EXPECT_EQ(again.error(), static_cast<platform::DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_TRUE(ScannerLock::HeldElsewhere(kKey));
  EXPECT_FALSE(ScannerLock::HeldElsewhere("serial.other"));

  held.Release();
  EXPECT_FALSE(ScannerLock::HeldElsewhere(kKey));
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
}

TEST_F(Win32ScannerLock, IsAMutexInTheGlobalNamespaceThatOtherSessionsMeet) {
  std::string name = "Global\\tq-";
  const std::uint64_t hash = platform::NameHash(path("locks"));
  // Writes the 64-bit hash as 16 upper-case digits, highest four bits first and leading zeros
  // kept: 0x2F would give fourteen zeros and then "2F".
  for (int shift = 60; shift >= 0; shift -= 4) {
    name.push_back("0123456789ABCDEF"[(hash >> shift) & 0x0F]);
  }
  name += "-" + platform::ScannerLockName(kKey);
  ScannerLock held = ScannerLock::Take(kKey);
  ASSERT_TRUE(held.held());
  const HANDLE found = ::OpenMutexW(SYNCHRONIZE, FALSE, platform::Utf8ToUtf16(name).c_str());
  EXPECT_NE(found, nullptr) << name;
  // Left open, this handle would keep the mutex alive past Release and the last check would fail.
  if (found != nullptr) {
    ::CloseHandle(found);
  }
  held.Release();
  EXPECT_EQ(::OpenMutexW(SYNCHRONIZE, FALSE, platform::Utf8ToUtf16(name).c_str()), nullptr);
}

TEST_F(Win32ScannerLock, AnotherTagIsAnotherName) {
  const ScannerLock held = ScannerLock::Take(kKey);
  ASSERT_TRUE(held.held());
  ::_wputenv_s(L"TQ_LOCK_DIR", platform::Utf8ToUtf16(path("other")).c_str());
  // The first lock still holds the same key, so success here shows that the variable is read again
  // for each Take and changes the name.
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
}

} // namespace
