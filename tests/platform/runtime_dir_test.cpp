/*
 * Checks which folder is chosen for runtime files and which ones are turned down. TQ_RUNTIME_DIR
 * comes first, and otherwise a tq folder below XDG_RUNTIME_DIR is used; missing folders are
 * created with mode 0700. A table then builds one bad folder after another and expects the same
 * verdict from four sides: no mutex, no subfolder, a readable problem, and a fault with its kind.
 */
#include "platform/runtime_dir.h"

#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;

// The mask keeps the set-user, set-group and sticky bits, so a stray one fails a comparison with
// 0700. When stat fails, the test is marked as failed and the zeroed struct gives mode 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Also puts XDG_RUNTIME_DIR back after each test, since one of them changes it for the whole
// process. hadXdg_ tells a variable that was unset from one that was set but empty, as the two are
// restored differently.
class RuntimeDirTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    tq::test::RuntimeDirTest::SetUp();
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) {
      savedXdg_ = xdg;
      hadXdg_ = true;
    }
  }
  void TearDown() override {
    if (hadXdg_) {
      ::setenv("XDG_RUNTIME_DIR", savedXdg_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    tq::test::RuntimeDirTest::TearDown();
  }
  void UseRuntimeDir(const std::string& path) { ::setenv("TQ_RUNTIME_DIR", path.c_str(), 1); }

  std::string savedXdg_;
  bool hadXdg_ = false;
};

TEST_F(RuntimeDirTest, MissingFolderIsCreatedPrivate) {
  const std::string fresh = dir_ / "fresh";
  UseRuntimeDir(fresh);
  const auto dir = RuntimeDir();
  ASSERT_TRUE(dir.has_value());
  // canonical needs an existing folder, so this must come after RuntimeDir() has created it. The
  // result has its links resolved, which matters when the temporary folder is itself reached
  // through one.
  EXPECT_EQ(*dir, fs::canonical(fresh).string());
  EXPECT_EQ(ModeOf(fresh), 0700u);
  const auto sub = RuntimeSubdir("mutex");
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(*sub, *dir + "/mutex");
  EXPECT_EQ(ModeOf(*sub), 0700u);
}

TEST_F(RuntimeDirTest, XdgRuntimeDirIsTheDefault) {
  const std::string xdg = dir_ / "xdg";
  fs::create_directories(xdg);
  ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  // An empty TQ_RUNTIME_DIR must count the same as one that is not set.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    if (empty) {
      ::setenv("TQ_RUNTIME_DIR", "", 1);
    } else {
      ::unsetenv("TQ_RUNTIME_DIR");
    }
    const auto dir = RuntimeDir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, fs::canonical(xdg).string() + "/tq");
  }
}

// Each unsafe folder is refused, and named with what is wrong with it.
TEST_F(RuntimeDirTest, UnsafeFoldersAreRefusedAndNoMutexIsCreated) {
  struct Case {
    const char* what;
    // Called only when the loop reaches the case, while the other fields are worked out when the
    // table is built.
    std::function<std::string()> make; // returns the TQ_RUNTIME_DIR to use
    std::string folder;                // the folder named in the problem
    std::string reason;
    DirFaultKind kind;
  };
  const std::string base = dir_.path();
  // Root can give a folder away to user 65534. Anyone else cannot, and uses "/" instead, which
  // belongs to user 0.
  const std::string owner = ::geteuid() == 0 ? "65534" : "0";
  const Case cases[] = {
      {"group can write",
       [&] {
         // The umask may trim the mode of a new folder, so chmod sets the exact bits afterwards.
         fs::create_directory(base + "/g");
         ::chmod((base + "/g").c_str(), 0770);
         return base + "/g";
       },
       base + "/g", "its group or others can write it (mode 0770)", DirFaultKind::kOthersWrite},
      {"others can write",
       [&] {
         fs::create_directory(base + "/o");
         ::chmod((base + "/o").c_str(), 0703);
         return base + "/o";
       },
       base + "/o", "its group or others can write it (mode 0703)", DirFaultKind::kOthersWrite},
      {"another user owns it",
       [&] {
         if (::geteuid() != 0) {
           return std::string("/"); // root's, and not ours
         }
         fs::create_directory(base + "/u");
         ::chmod((base + "/u").c_str(), 0700);
         EXPECT_EQ(::chown((base + "/u").c_str(), 65534, 65534), 0);
         return base + "/u";
       },
       ::geteuid() == 0 ? base + "/u" : "/",
       "it belongs to user " + owner + ", not to user " + std::to_string(::geteuid()),
       DirFaultKind::kOtherOwner},
      {"a symbolic link",
       [&] {
         // The target is private and would pass by itself, so the link is the one thing wrong.
         fs::create_directory(base + "/target");
         ::chmod((base + "/target").c_str(), 0700);
         fs::create_directory_symlink(base + "/target", base + "/link");
         return base + "/link";
       },
       base + "/link", "it is a symbolic link", DirFaultKind::kSymbolicLink},
      {"a plain file",
       [&] {
         tq::test::WriteFile(base + "/file", "x");
         return base + "/file";
       },
       base + "/file", "it is not a folder", DirFaultKind::kNotFolder},
      {"its mutex folder is open to the group",
       [&] {
         // The outer folder is fine and the fault lies one level down. It is named by its resolved
         // path, because the subfolder is looked up below the folder already accepted.
         fs::create_directories(base + "/m/mutex");
         ::chmod((base + "/m").c_str(), 0700);
         ::chmod((base + "/m/mutex").c_str(), 0770);
         return base + "/m";
       },
       fs::canonical(base).string() + "/m/mutex", "its group or others can write it (mode 0770)",
       DirFaultKind::kOthersWrite},
      {"it cannot be made",
       [&] {
         // A plain file stands where the parent folder should be, so creating "run" below it fails
         // with ENOTDIR, whose text appears in the reason.
         tq::test::WriteFile(base + "/plain", "x");
         return base + "/plain/run";
       },
       base + "/plain/run", "it cannot be created (Not a directory)", DirFaultKind::kCannotCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseRuntimeDir(c.make());
    // Cleared for each case, so an error left by the previous one cannot pass for the one Create
    // must set.
    SetLastError(ERROR_SUCCESS);
    NamedMutex m = NamedMutex::Create("VistoriaLX-PD7 Download tool");
    EXPECT_FALSE(m.valid());
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // ERROR_ALREADY_EXISTS would tell the caller that another copy is running, when in truth no
    // mutex could be made.
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(RuntimeSubdir("mutex").has_value());
    EXPECT_EQ(RuntimeDirProblem({"mutex", "devices"}),
              "runtime folder " + c.folder + " cannot be used: " + c.reason);
    // A person's text is made from the kind and its facts, not the words.
    const std::optional<RuntimeDirFault> found = FindRuntimeDirFault({"mutex", "devices"});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->folder, c.folder);
    EXPECT_EQ(found->fault.kind, c.kind);
    // The fact has to appear word for word in the reason, which ties the structured fault to the
    // readable one.
    EXPECT_NE(c.reason.find(found->fault.fact), std::string::npos) << found->fault.fact;
  }
}

TEST_F(RuntimeDirTest, AUsableFolderHasNoProblemAndGetsItsSubfolders) {
  UseRuntimeDir(dir_ / "fine");
  // Asking for a problem also creates the subfolders it is given, which is why their modes can be
  // read right after.
  EXPECT_EQ(RuntimeDirProblem({"mutex", "devices"}), std::nullopt);
  EXPECT_EQ(ModeOf(dir_ / "fine/mutex"), 0700u);
  EXPECT_EQ(ModeOf(dir_ / "fine/devices"), 0700u);
}

} // namespace
