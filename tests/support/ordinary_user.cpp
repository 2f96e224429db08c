/*
 * Runs a test body without root's rights: directly when the process is not root, else in a forked
 * child that gives up its rights for good. The folder is handed over before the fork, while this
 * process may still change owners. The child reports through its exit code, which the parent turns
 * into a test failure.
 */
#include "tests/support/ordinary_user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tq::test {

namespace {

// An exit code apart from the 0 and 1 that report the body's result.
constexpr int kNotDropped = 3;

void HandOver(const std::string& folder, uid_t uid, gid_t gid) {
  namespace fs = std::filesystem;
  // lchown changes a symbolic link itself, not the file it points to.
  ASSERT_EQ(::lchown(folder.c_str(), uid, gid), 0) << folder;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  }
}

} // namespace

void AsOrdinaryUser(const std::function<void()>& body, const std::string& give) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  if (!give.empty()) {
    HandOver(give, uid, gid);
  }
  // Nothing buffered may be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Groups go first, because after setuid the process may no longer change them. The last call
    // must fail: regaining root would mean that the drop was not final.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::setuid(0) == 0) {
      ::_exit(kNotDropped);
    }
    body();
    // _exit does not flush stdio, so the body's failure messages would be lost without this.
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child as user " << uid << " ended with wait status " << status;
  const int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << (code == kNotDropped ? "could not become user " : "failed (see above) as user ")
                     << uid;
}

} // namespace tq::test
