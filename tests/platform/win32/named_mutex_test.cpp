/*
 * Checks that NamedMutex marks a name as taken through a Windows kernel mutex that lasts as long
 * as some handle to it. Try creates a mutex and keeps the last error beside it: 0 means the name
 * was new, 183 (ERROR_ALREADY_EXISTS) that it was taken. The tests also reach the same object
 * through raw Win32 calls, and change the runtime folder to see how it affects the name.
 */
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "tests/platform/win32/win32_fixture.h"

#include <thread>

#include <windows.h>

namespace {

using platform::NamedMutex;

constexpr char kName[] = "TqIoComm[RV-38T/LM]";

// Holds the handle along with the error, so the name stays taken until the Attempt goes. In
// Try().error the temporary lets go at the end of the statement.
struct Attempt {
  NamedMutex mutex;
  platform::DWORD error;
};
Attempt Try(const char* name = kName) {
  // A value that is neither result: a 0 or 183 seen afterwards must have been set by Create.
  platform::SetLastError(0xFFFF);
  NamedMutex m = NamedMutex::Create(name);
  return {std::move(m), platform::GetLastError()};
}

class Win32NamedMutex : public tq::test::Win32Folder {};

TEST_F(Win32NamedMutex, ANameIsTakenWhileAnyHandleLives) {
  Attempt first = Try();
  ASSERT_TRUE(first.mutex.valid());
  EXPECT_EQ(first.error, 0u);
  Attempt second = Try();
  ASSERT_TRUE(second.mutex.valid());
  EXPECT_EQ(second.error, 183u);
  first.mutex.Close();
  EXPECT_EQ(Try().error, 183u) << "the second handle still holds the name";
  second.mutex.Close();
  Attempt again = Try();
  EXPECT_TRUE(again.mutex.valid());
  EXPECT_EQ(again.error, 0u);
}

TEST_F(Win32NamedMutex, IsTheKernelObjectOfItsObjectName) {
  const std::string object = platform::ObjectMutexName(kName, runtimeDir());
  Attempt held = Try();
  ASSERT_TRUE(held.mutex.valid());
  const HANDLE other = ::OpenMutexA(SYNCHRONIZE, FALSE, object.c_str());
  EXPECT_NE(other, nullptr);
  // This handle has to be closed before the check below, as it alone would keep the object alive.
  if (other != nullptr) {
    ::CloseHandle(other);
  }
  held.mutex.Close();
  // OpenMutex never creates, so null with "file not found" shows that the object went with its
  // last handle.
  EXPECT_EQ(::OpenMutexA(SYNCHRONIZE, FALSE, object.c_str()), nullptr);
  EXPECT_EQ(::GetLastError(), static_cast<::DWORD>(ERROR_FILE_NOT_FOUND));
}

// As the family's programs make their marks: owned by the thread that made
// them, so that nobody else could take one without waiting.
TEST_F(Win32NamedMutex, IsOwnedByTheThreadThatMadeIt) {
  Attempt held = Try();
  ASSERT_TRUE(held.mutex.valid());
  const std::string object = platform::ObjectMutexName(kName, runtimeDir());
  const HANDLE other = ::OpenMutexA(SYNCHRONIZE, FALSE, object.c_str());
  ASSERT_NE(other, nullptr);
  ::DWORD elsewhere = 0;
  // The wait runs on a second thread because a mutex lets its owner in again at once. The join
  // makes the result ready to read.
  std::thread([&] { elsewhere = ::WaitForSingleObject(other, 0); }).join();
  EXPECT_EQ(elsewhere, static_cast<::DWORD>(WAIT_TIMEOUT));
  // The owner may take it again without waiting, and gives that back.
  EXPECT_EQ(::WaitForSingleObject(other, 0), static_cast<::DWORD>(WAIT_OBJECT_0));
  ::ReleaseMutex(other);
  ::CloseHandle(other);
}

TEST_F(Win32NamedMutex, WithoutARuntimeFolderTheNameIsTakenAsItIs) {
  SetRuntimeDir("");
  // Another program that knows only the name meets the same mutex.
  const std::string name = "TqIoComm[win32 test " + std::to_string(::GetCurrentProcessId()) + "]";
  // Created without an owner: its mere existence makes our Create report 183. The process id in
  // the name keeps runs side by side apart.
  const HANDLE foreign = ::CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(foreign, nullptr);
  Attempt ours = Try(name.c_str());
  EXPECT_TRUE(ours.mutex.valid());
  EXPECT_EQ(ours.error, 183u);
  ::CloseHandle(foreign);
}

TEST_F(Win32NamedMutex, RunsWithOtherRuntimeFoldersNeverMeet) {
  Attempt here = Try();
  ASSERT_EQ(here.error, 0u);
  SetRuntimeDir(path("other"));
  // "here" is still alive, so an error of 0 shows that the folder is part of the name.
  Attempt there = Try();
  EXPECT_TRUE(there.mutex.valid());
  EXPECT_EQ(there.error, 0u);
}

TEST_F(Win32NamedMutex, BackslashesAndOverlongNamesStillMakeAMutex) {
  // Windows gives the backslash a meaning of its own in object names and limits their length to
  // MAX_PATH (260); the second name has 410 characters. Neither could be passed on unchanged.
  const std::string names[] = {"TqIoComm[\\\\.\\UsbTqOmr0]", "TqIoComm[" + std::string(400, 'x') + "]"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Attempt first = Try(name.c_str());
    EXPECT_TRUE(first.mutex.valid());
    EXPECT_EQ(first.error, 0u);
    // The same name must lead to the same object each time, also after it has been altered to fit.
    EXPECT_EQ(Try(name.c_str()).error, 183u);
  }
}

} // namespace
