#include "platform/app_files.h"
#include "platform/runtime_dir.h"
#include "tests/platform/win32/win32_fixture.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using platform::AppFileKind;
using tq::test::ScopedEnv;

class Win32Folders : public tq::test::Win32Folder {};

TEST_F(Win32Folders, TheRuntimeFolderIsTheSettingsOrOneInTheTempFolder) {
  ASSERT_EQ(platform::RuntimeDir(), runtimeDir());
  const auto mutexes = platform::RuntimeSubdir("pipe");
  ASSERT_TRUE(mutexes.has_value());
  EXPECT_EQ(*mutexes, runtimeDir() + "\\pipe");
  EXPECT_TRUE(std::filesystem::is_directory(*mutexes));
  EXPECT_EQ(platform::RuntimeDirProblem({"pipe", "devices"}), std::nullopt);

  SetRuntimeDir("");
  const auto fallback = platform::RuntimeDir();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(std::filesystem::path(*fallback), std::filesystem::temp_directory_path() / "tq");
}

TEST_F(Win32Folders, AFileWhereTheRuntimeFolderShouldBeIsAProblem) {
  std::ofstream(path("file")) << "x";
  SetRuntimeDir(path("file"));
  EXPECT_EQ(platform::RuntimeDir(), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirProblem({"pipe"}),
            "runtime folder " + path("file") + " cannot be used: it is not a folder");
  SetRuntimeDir(runtimeDir());
  std::ofstream(path("run\\pipe")) << "x";
  EXPECT_EQ(platform::RuntimeSubdir("pipe"), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirProblem({"devices", "pipe"}),
            "runtime folder " + runtimeDir() + "\\pipe cannot be used: it is not a folder");
}

TEST_F(Win32Folders, AppFilesLieBesideAWritableProgramElseInTheUsersFolders) {
  std::filesystem::create_directories(path("bin"));
  const ScopedEnv local("LOCALAPPDATA", path("local"));
  const ScopedEnv roaming("APPDATA", path("roaming"));
  struct Case {
    std::string program;
    const char* extension;
    AppFileKind kind;
    std::string expected;
  };
  const Case cases[] = {
      {path("bin\\rv38-update.exe"), ".log", AppFileKind::kState, path("bin\\rv38-update.log")},
      {path("bin/tool"), ".ini", AppFileKind::kConfig, path("bin/tool.ini")},
      {path("gone\\rv38-update.exe"), ".log", AppFileKind::kState, path("local\\RV38\\rv38-update.log")},
      {path("gone\\rv38-update.exe"), ".ini", AppFileKind::kConfig, path("roaming\\RV38\\rv38-update.ini")},
      {path("bin\\"), ".log", AppFileKind::kState, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + c.extension);
    EXPECT_EQ(platform::AppFilePath(c.program, c.extension, c.kind, "RV38"), c.expected);
  }
  const std::string nested = path("local\\RV38\\deeper\\rv38-update.log");
  EXPECT_TRUE(platform::MakeAppFileFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(path("local\\RV38\\deeper")));
  std::ofstream(path("blocker")) << "x";
  EXPECT_FALSE(platform::MakeAppFileFolder(path("blocker\\sub\\x.log")));
}

} // namespace
