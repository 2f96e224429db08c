/*
 * Exercises a lock that is a file in a folder, using real files, forked processes and a second
 * user. The fixture points TQ_LOCK_DIR at a fresh folder, Take works there, and File() predicts
 * the path through ScannerLockName. The tests compare the state Take reports, and the answer of
 * HeldElsewhere, with what lies on disk. Other tests need no lock: they check how a key becomes a
 * file name and how a device path becomes a key.
 */
#include "platform/scanner_lock.h"

#include "platform/last_error.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform;
using tq::test::ScopedEnv;
using tq::test::TempDir;

// Has no character that ScannerLockName escapes, so the file is rv38-update.port.usb-1-2.3.lock.
constexpr char kKey[] = "port.usb-1-2.3";

// Runs body in a forked child and returns its exit code.
template <typename F> int InChild(F body) {
  // The child must leave through _exit: returning would run the rest of the test twice and let the
  // child's destructors touch the fixture's folder.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit status lies between 0 and 255, so -1 marks a child ended by a signal and matches no
  // code a body can return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScannerLockTest : public ::testing::Test {
protected:
  // Order matters: folder_ is built from dir_ and env_ from folder_, and destruction runs
  // backwards, so env_ goes before the folder it names.
  TempDir dir_;
  std::string folder_ = dir_ / "locks";
  ScopedEnv env_{"TQ_LOCK_DIR", folder_};

  // A failed assertion here keeps the test body from running. Mode 0700 gives others no write
  // access, so Take accepts the folder without a sticky bit.
  void SetUp() override { ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0); }
  std::string File(const char* key = kKey) const { return folder_ + "/" + ScannerLockName(key); }
  bool Exists(const std::string& path) const {
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is missing still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
  }
};

TEST_F(ScannerLockTest, AKeyHeldByAnotherOpenOrProcessIsBusyUntilReleased) {
  ScannerLock held = ScannerLock::Take(kKey);
  ASSERT_TRUE(held.held());
  EXPECT_TRUE(Exists(File()));

  // Another open in this process and another process alike.
  const ScannerLock again = ScannerLock::Take(kKey);
  EXPECT_EQ(again.state(), LockState::Busy);
  EXPECT_EQ(again.error(), ERROR_LOCK_VIOLATION);
  // The child reports through its exit code, 0 for Busy, because an expectation that failed in the
  // forked copy would not reach the parent's results.
  EXPECT_EQ(InChild([] { return ScannerLock::Take(kKey).state() == LockState::Busy ? 0 : 1; }), 0);
  // The holder here is this very process, so "elsewhere" means any other handle, not just another
  // process.
  EXPECT_TRUE(ScannerLock::HeldElsewhere(kKey));

  held.Release();
  EXPECT_FALSE(Exists(File())) << "the file goes with its lock";
  EXPECT_FALSE(ScannerLock::HeldElsewhere(kKey));
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
}

TEST_F(ScannerLockTest, ALockEndsWithItsProcessWhateverItLeavesBehind) {
  // Carries one byte from the child, so the parent tries the key only after the child's Take has
  // finished.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Stays in scope across pause(), and SIGKILL runs no destructor, so nothing in the child can
    // release the lock or remove the file.
    ScannerLock lock = ScannerLock::Take(kKey);
    const char c = lock.held() ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(ScannerLock::Take(kKey).state(), LockState::Busy);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Killed: its file stays, its lock does not.
  EXPECT_TRUE(Exists(File()));
  // A leftover file alone does not mean held, and the next Take succeeds although the name already
  // exists.
  EXPECT_FALSE(ScannerLock::HeldElsewhere(kKey));
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
}

TEST_F(ScannerLockTest, WhatIsNotARegularFileAtTheNameIsNeverTaken) {
  const std::string target = dir_ / "target";
  struct Case {
    const char* what;
    // Receives the lock file's path and puts there something other than a regular file.
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"symbolic link to a missing file",
       [&](const std::string& p) { ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0); }},
      {"symbolic link to a file",
       [&](const std::string& p) {
         tq::test::WriteFile(target, "");
         ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
       }},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all copes with the folder case and with a name that is absent. It removes a link but
    // not what the link points to, hence the separate removal of target.
    std::filesystem::remove_all(File());
    std::filesystem::remove(target);
    c.make(File());
    const ScannerLock lock = ScannerLock::Take(kKey);
    // Busy, not Unavailable: the folder is usable, but the name is occupied by something that
    // cannot be locked.
    EXPECT_EQ(lock.state(), LockState::Busy);
    EXPECT_TRUE(ScannerLock::HeldElsewhere(kKey));
    EXPECT_FALSE(Exists(target) && std::filesystem::file_size(target) != 0);
  }
  EXPECT_FALSE(Exists(target)) << "a link is never followed to create its target";
}

TEST_F(ScannerLockTest, AFileOfAnotherUserCountsAsHeld) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  // Created as user 0 and then given away, so 65534 is certain to differ from the user calling
  // Take.
  tq::test::WriteFile(File(), "");
  ASSERT_EQ(::chown(File().c_str(), 65534, 65534), 0);
  // No process locks this file; its owner alone makes the key count as held.
  EXPECT_EQ(ScannerLock::Take(kKey).state(), LockState::Busy);
  EXPECT_TRUE(ScannerLock::HeldElsewhere(kKey));
  EXPECT_TRUE(Exists(File())) << "never removed by someone else";
}

TEST_F(ScannerLockTest, AnotherUserOpensAndHonoursTheLockFileOfRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to be another user";
  }
  // A folder like /run/lock: root's, sticky, everyone may write.
  ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
  // The other user must be able to pass through the parent folder to reach the lock folder inside
  // it.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // With this umask a file created with 0644 would end up as 0600, so the check below fails unless
  // the mode is set regardless of it. The old mask returns before any assertion can leave the
  // test.
  const mode_t before = ::umask(077);
  ScannerLock held = ScannerLock::Take(kKey);
  ::umask(before);
  ASSERT_TRUE(held.held());
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by others whatever the umask";
  const std::string key = kKey;
  tq::test::AsOrdinaryUser([key] {
    EXPECT_EQ(ScannerLock::Take(key).state(), LockState::Busy);
    EXPECT_TRUE(ScannerLock::HeldElsewhere(key));
  });
  held.Release();
  // Releasing removed root's file, so the ordinary user makes one of their own, which mode 01777
  // on the folder allows.
  tq::test::AsOrdinaryUser([key] {
    ScannerLock mine = ScannerLock::Take(key);
    EXPECT_TRUE(mine.held());
  });
}

TEST_F(ScannerLockTest, AFolderOthersMayWriteWithoutTheStickyBitIsNotUsed) {
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  // Without the sticky bit anyone with write access could remove or replace another user's lock
  // file. The folder is refused as Unavailable, which is distinct from a busy key.
  EXPECT_EQ(ScannerLock::Take(kKey).state(), LockState::Unavailable);
  ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
  // A missing one is made (one level), one that cannot be is no lock.
  const ScopedEnv missing("TQ_LOCK_DIR", dir_ / "missing/deeper");
  EXPECT_EQ(ScannerLock::Take(kKey).state(), LockState::Unavailable);
  // Overrides the value set just above; its parent exists, so a single mkdir is enough.
  const ScopedEnv made("TQ_LOCK_DIR", dir_ / "made");
  EXPECT_TRUE(ScannerLock::Take(kKey).held());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "made").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Letters, digits, dots and hyphens stay, while other bytes become % and two upper-case hex
// digits: a space (0x20) gives %20, a backslash (0x5C) gives %5C. Dots may stay because ".."
// without a slash is just part of a name.
TEST(ScannerLockName, NoKeyLeavesTheFolder) {
  struct Case {
    std::string key;
    const char* name;
  };
  const Case cases[] = {
      {"port.usb-1-2.3", "rv38-update.port.usb-1-2.3.lock"},
      {"serial.../../etc/passwd", "rv38-update.serial...%2F..%2Fetc%2Fpasswd.lock"},
      {"serial.A B\\C", "rv38-update.serial.A%20B%5CC.lock"},
      {std::string("serial.\x01\xff", 9), "rv38-update.serial.%01%FF.lock"},
      {"", "rv38-update..lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScannerLockName(c.key), c.name);
  }
  // Escaped one by one, 300 slashes would give 900 characters, beyond the 255 bytes a Linux file
  // name may have, so the name has to be shortened.
  const std::string longName = ScannerLockName(std::string(300, '/'));
  EXPECT_LE(longName.size(), 255u);
  EXPECT_EQ(longName.find('/'), std::string::npos);
}

// The part after the last # follows "usb-"; the vendor and product parts leave no trace in the
// key.
TEST(ScannerPlaceKey, AUsbScannerIsKnownByItsBusAndPort) {
  EXPECT_EQ(ScannerPlaceKey("usb#vid_1a2b&pid_3005#1-2.3"), "usb-1-2.3");
  EXPECT_EQ(ScannerPlaceKey("usb#vid_04c5&pid_3005#3-1"), "usb-3-1");
}

TEST_F(ScannerLockTest, LinksToOneSocketAreOnePlaceAcrossARestart) {
  const std::string run = dir_ / "run";
  const ScopedEnv runtime("TQ_RUNTIME_DIR", run);
  std::filesystem::create_directories(run + "/devices");
  tq::test::WriteFile(run + "/devices/first", "");
  ASSERT_EQ(::symlink((run + "/devices/first").c_str(), (run + "/devices/second").c_str()), 0);
  tq::test::WriteFile(run + "/devices/other", "");
  const std::string first = ScannerPlaceKey("\\\\.\\first");
  EXPECT_EQ(ScannerPlaceKey("\\\\.\\second"), first);
  EXPECT_NE(ScannerPlaceKey("\\\\.\\other"), first);
  // Restarting, the scanner is bound at its path again.
  std::filesystem::remove(run + "/devices/first");
  // This is a new file at the old path, so a key built from the file's identity instead of its
  // resolved path could change here.
  tq::test::WriteFile(run + "/devices/first", "");
  EXPECT_EQ(ScannerPlaceKey("\\\\.\\second"), first);
}

} // namespace
