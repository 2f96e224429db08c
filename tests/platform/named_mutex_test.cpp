/*
 * Checks the named mutex that stands on a locked file below the runtime folder. The first tests
 * cover how a name is encoded into a file name; the others take the mutex and see what a second
 * handle, a forked child or the flock program finds. Create gives a valid mutex even when the name
 * is taken, so the tests tell the two cases apart by the last error, which must be read straight
 * after Create.
 */
#include "platform/named_mutex.h"

#include "platform/last_error.h"
#include "tests/support/ci.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform;

constexpr char kName[] = "TqIoComm[RV-38T/LM]";

// Creates the mutex and keeps it, as a handle or as the error of its creation.
struct Attempt {
  NamedMutex mutex;
  DWORD error;
};
Attempt Try(const char* name = kName) {
  // A value that Create has to overwrite: success must be reported as ERROR_SUCCESS, not by
  // leaving the old error in place.
  SetLastError(0xFFFF);
  NamedMutex m = NamedMutex::Create(name);
  // A braced list is evaluated from left to right, so the move comes first and must leave the last
  // error alone.
  return {std::move(m), GetLastError()};
}

// Runs body in a forked child and returns its exit code.
template <typename F> int InChild(F body) {
  // The child leaves through _exit, so it runs neither destructors of the parent's objects nor
  // GoogleTest's own ending. A child killed by a signal gives -1, which matches none of the codes
  // below.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit codes of a child that tries the name.
constexpr int kChildTook = 10;
constexpr int kChildFoundTaken = 11;
constexpr int kChildFailed = 12;
int ChildTries() {
  NamedMutex m = NamedMutex::Create(kName);
  if (!m.valid()) {
    return kChildFailed;
  }
  // The error is read before m is destroyed, and a child that took the name gives it up on return.
  return GetLastError() == ERROR_ALREADY_EXISTS ? kChildFoundTaken : kChildTook;
}

class NamedMutexTest : public tq::test::RuntimeDirTest {};

TEST(MutexName, BytesOutsideThePlainSetAreHexEncoded) {
  struct Case {
    std::string name;
    const char* file;
  };
  // The percent sign is encoded as well, so a name that already holds an escape cannot meet the
  // encoding of another. The name with a zero byte needs its length of 4 spelled out, or it would
  // end at that byte.
  const Case cases[] = {
      {"VistoriaLX-PD7 Download tool", "VistoriaLX-PD7%20Download%20tool"},
      {"TqIoComm[RV-38T/LM]", "TqIoComm%5BRV-38T%2FLM%5D"},
      {"AZaz09._-", "AZaz09._-"},
      {"100%", "100%25"},
      {"..", ".."},
      {std::string("\xC3\xA9\x00\xFF", 4), "%C3%A9%00%FF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(EncodeMutexName(c.name), c.file);
  }
}

TEST(MutexName, ALongEncodingIsShortenedByAHashOfTheWholeName) {
  // A device path of 260 characters, most of them outside ASCII.
  std::string longName = "TqIoComm[";
  // The loop stops at 9 + 84 * 3 = 261 bytes. With the closing bracket the full encoding would
  // take 11 + 84 * 9 + 3 = 770 bytes, far above the limit of 255.
  while (longName.size() < 259) {
    longName += "\xE3\x81\x82"; // three bytes, nine when encoded
  }
  longName += "]";
  const std::string file = EncodeMutexName(longName);
  EXPECT_LE(file.size(), 255u);
  EXPECT_EQ(file.rfind("TqIoComm%5B%E3%81%82", 0), 0u);
  // The readable start never ends inside an escape.
  const std::size_t tilde = file.find('~');
  ASSERT_NE(tilde, std::string::npos);
  // The tilde and sixteen characters of hash.
  EXPECT_EQ(file.size() - tilde, 17u);
  const std::string start = file.substr(0, tilde);
  // An escape is a percent sign and two digits, so a cut one would show its percent sign in one of
  // the last two places.
  EXPECT_NE(start[start.size() - 1], '%');
  EXPECT_NE(start[start.size() - 2], '%');
  // Names that differ only after the kept start differ in their files.
  std::string other = longName;
  // The last byte before the closing bracket, far behind the part that stays readable.
  other[other.size() - 2] = 'x';
  EXPECT_NE(EncodeMutexName(other), file);
  // An encoding of exactly 255 bytes stays as it is.
  const std::string fits(255, 'a');
  EXPECT_EQ(EncodeMutexName(fits), fits);
  EXPECT_NE(EncodeMutexName(fits + "a"), fits + "a");
}

TEST_F(NamedMutexTest, AnyLongNameCanBeTaken) {
  std::string longName = "TqIoComm[";
  for (int i = 0; i < 80; ++i) {
    longName += "\xC3\xA9";
  }
  longName += "]";
  // Encoded in full, this name would take 11 + 80 * 6 + 3 = 494 bytes, too long for a file name on
  // common Linux file systems. The second attempt shows that the short form is the same each time.
  Attempt a = Try(longName.c_str());
  EXPECT_TRUE(a.mutex.valid());
  EXPECT_EQ(a.error, ERROR_SUCCESS);
  Attempt b = Try(longName.c_str());
  EXPECT_EQ(b.error, ERROR_ALREADY_EXISTS);
}

TEST_F(NamedMutexTest, CreateTakesTheFileBelowTheRuntimeFolder) {
  Attempt first = Try();
  ASSERT_TRUE(first.mutex.valid());
  EXPECT_EQ(first.error, ERROR_SUCCESS);
  // The slash in the name is encoded, so the mutex is one file and not a file in a subfolder.
  EXPECT_TRUE(std::filesystem::exists(runtimeDir() + "/mutex/TqIoComm%5BRV-38T%2FLM%5D"));
}

TEST_F(NamedMutexTest, SecondOpenInThisProcessFindsItTakenUntilClosed) {
  Attempt first = Try();
  ASSERT_EQ(first.error, ERROR_SUCCESS);
  {
    Attempt second = Try();
    EXPECT_TRUE(second.mutex.valid()); // valid, to be closed by the caller
    EXPECT_EQ(second.error, ERROR_ALREADY_EXISTS);
  }
  // Closing the second handle does not free the name.
  EXPECT_EQ(Try().error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Try("TqIoComm[other]").error, ERROR_SUCCESS);
  first.mutex.Close();
  // Closing twice is allowed; the second call finds nothing to release.
  first.mutex.Close();
  EXPECT_FALSE(first.mutex.valid());
  EXPECT_EQ(Try().error, ERROR_SUCCESS);
}

TEST_F(NamedMutexTest, AnotherProcessSeesItTakenAndThenFree) {
  Attempt held = Try();
  ASSERT_EQ(held.error, ERROR_SUCCESS);
  EXPECT_EQ(InChild(ChildTries), kChildFoundTaken);
  held.mutex.Close();
  EXPECT_EQ(InChild(ChildTries), kChildTook);
}

// Two pipes set the order. The child takes the name, reports on ready and waits on go; the parent
// looks while the child is alive, then lets it end and waits for it before looking again.
TEST_F(NamedMutexTest, LockOfAProcessEndsWithIt) {
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    NamedMutex m = NamedMutex::Create(kName);
    const char ok = m.valid() && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    // Leak lets go of the handle without releasing the lock, so nothing but the end of the process
    // frees the name.
    m.Leak();
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(go[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(Try().error, ERROR_ALREADY_EXISTS);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(Try().error, ERROR_SUCCESS);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) {
    ::close(fd);
  }
}

TEST_F(NamedMutexTest, OutsideProgramsSeeTheLockThroughFlock) {
  if (std::system("command -v flock >/dev/null 2>&1") != 0) {
    TQ_SKIP_UNLESS_CI("no flock program");
  }
  const std::string file = runtimeDir() + "/mutex/" + EncodeMutexName(kName);
  // With -n flock fails at once on a taken lock, where it would otherwise wait for a lock this
  // test itself holds.
  const std::string probe = "flock -n '" + file + "' true";
  Attempt held = Try();
  ASSERT_EQ(held.error, ERROR_SUCCESS);
  EXPECT_NE(std::system(probe.c_str()), 0);
  held.mutex.Close();
  EXPECT_EQ(std::system(probe.c_str()), 0);
}

TEST_F(NamedMutexTest, LeakedMutexStaysTaken) {
  Attempt leaked = Try();
  ASSERT_EQ(leaked.error, ERROR_SUCCESS);
  leaked.mutex.Leak();
  EXPECT_FALSE(leaked.mutex.valid());
  // After Leak the object owns nothing, so Close must not free the name.
  leaked.mutex.Close();
  EXPECT_EQ(Try().error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(InChild(ChildTries), kChildFoundTaken);
}

TEST_F(NamedMutexTest, MovesCarryTheLock) {
  Attempt a = Try();
  ASSERT_EQ(a.error, ERROR_SUCCESS);
  NamedMutex moved = std::move(a.mutex);
  EXPECT_FALSE(a.mutex.valid());
  EXPECT_TRUE(moved.valid());
  EXPECT_EQ(Try().error, ERROR_ALREADY_EXISTS);
  // Assigning over a holder releases what it held.
  moved = NamedMutex();
  EXPECT_EQ(Try().error, ERROR_SUCCESS);
}

} // namespace
