/*
 * Checks where the program keeps its files on Windows: the runtime folder with its subfolders, and
 * the log and settings files. The tests point the runtime folder, LOCALAPPDATA and APPDATA into
 * the fixture's own folder, create or block folders there, and compare the paths and problem texts
 * that come back. The last test repeats the whole path with Japanese names, through to mutexes,
 * file writes and the reading of an ini value.
 */
#include "platform/app_files.h"
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "platform/own_file.h"
#include "platform/runtime_dir.h"
#include "platform/settings.h"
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
  // RuntimeSubdir does more than join the names: the folder exists once it returns, as the next
  // check shows.
  EXPECT_EQ(*mutexes, runtimeDir() + "\\pipe");
  EXPECT_TRUE(std::filesystem::is_directory(*mutexes));
  EXPECT_EQ(platform::RuntimeDirProblem({"pipe", "devices"}), std::nullopt);

  SetRuntimeDir("");
  const auto fallback = platform::RuntimeDir();
  ASSERT_TRUE(fallback.has_value());
  // Compared as paths, so that the kind of separator makes no difference.
  EXPECT_EQ(std::filesystem::path(*fallback), std::filesystem::temp_directory_path() / "tq");
}

TEST_F(Win32Folders, AFileWhereTheRuntimeFolderShouldBeIsAProblem) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder is looked up.
  std::ofstream(path("file")) << "x";
  SetRuntimeDir(path("file"));
  EXPECT_EQ(platform::RuntimeDir(), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirProblem({"pipe"}),
            "runtime folder " + path("file") + " cannot be used: it is not a folder");
  SetRuntimeDir(runtimeDir());
  // A file now takes the place of the pipe subfolder, while the runtime folder itself is usable
  // again.
  std::ofstream(path("run\\pipe")) << "x";
  EXPECT_EQ(platform::RuntimeSubdir("pipe"), std::nullopt);
  // The usable "devices" comes first, so the check has to go on to the later names and report the
  // one that fails.
  EXPECT_EQ(platform::RuntimeDirProblem({"devices", "pipe"}),
            "runtime folder " + runtimeDir() + "\\pipe cannot be used: it is not a folder");
}

TEST_F(Win32Folders, AppFilesLieBesideAWritableProgramElseInTheUsersFolders) {
  std::filesystem::create_directories(path("bin"));
  // Both variables point to different folders, so that a state file and a settings file put in
  // each other's place would show.
  const ScopedEnv local("LOCALAPPDATA", path("local"));
  const ScopedEnv roaming("APPDATA", path("roaming"));
  struct Case {
    std::string program;
    const char* extension;
    AppFileKind kind;
    std::string expected;
  };
  // "bin" exists, so files lie beside the program: ".log" replaces ".exe", and a name without an
  // extension just gets one, with its separator kept. "gone" was never created, so state goes
  // below LOCALAPPDATA and configuration below APPDATA, each in an RV38 folder.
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
  // The argument names a file; the folders above it are made, several levels at once.
  const std::string nested = path("local\\RV38\\deeper\\rv38-update.log");
  EXPECT_TRUE(platform::MakeAppFileFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(path("local\\RV38\\deeper")));
  // No folder can be made below a plain file, so this must fail.
  std::ofstream(path("blocker")) << "x";
  EXPECT_FALSE(platform::MakeAppFileFolder(path("blocker\\sub\\x.log")));
}

// Our paths are UTF-8; std::filesystem takes them so only as char8_t.
std::filesystem::path Fs(const std::string& utf8) {
  // On Windows a path built from plain char is read in the ANSI code page, which would garble
  // these names. The bytes are copied unchanged into a char8_t string.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names the ANSI code page of a Western system cannot hold.
TEST_F(Win32Folders, JapaneseNamesWorkForTheRuntimeFolderItsMutexesAndTheProgramsFiles) {
  const std::string runtime = path("ランタイム");
  SetRuntimeDir(runtime);
  EXPECT_EQ(platform::RuntimeDir(), runtime);
  EXPECT_EQ(platform::RuntimeSubdir("devices"), runtime + "\\devices");
  EXPECT_TRUE(std::filesystem::is_directory(Fs(runtime + "\\devices")));
  EXPECT_EQ(platform::RuntimeDirProblem({"mutex", "devices"}), std::nullopt);
  platform::NamedMutex first = platform::NamedMutex::Create("VistoriaLX-PD7 Download tool");
  EXPECT_TRUE(first.valid());
  // Create leaves 0 for a new mutex and 183 (ERROR_ALREADY_EXISTS) for one whose name is taken.
  // "first" has to stay alive until the second call, or the name would be free again.
  EXPECT_EQ(platform::GetLastError(), 0u);
  platform::NamedMutex second = platform::NamedMutex::Create("VistoriaLX-PD7 Download tool");
  EXPECT_EQ(platform::GetLastError(), 183u);

  // The log and the settings beside a program in a folder named in Japanese.
  std::filesystem::create_directories(Fs(path("ファーム更新")));
  const std::string log =
      platform::AppFilePath(path("ファーム更新\\rv38-update.exe"), ".log", AppFileKind::kState, "RV38");
  EXPECT_EQ(log, path("ファーム更新\\rv38-update.log"));
  {
    // The inner scope closes the file before its size is read.
    platform::OwnFile file = platform::OwnFile::OpenForAppending(log);
    ASSERT_TRUE(file.valid());
    // "line" and CR LF make 6 bytes; the size checked below shows that nothing else, such as a
    // byte order mark, was written.
    EXPECT_TRUE(file.Append("line\r\n", 6, nullptr, 0));
  }
  EXPECT_EQ(std::filesystem::file_size(Fs(log)), 6u);
  const std::string ini = path("ファーム更新\\rv38-update.ini");
  {
    platform::OwnFile file = platform::OwnFile::OpenForAppending(ini);
    ASSERT_TRUE(file.valid());
    // 12 bytes for the section line and 10 for the entry, line ends included, make 22.
    EXPECT_TRUE(file.Append("[ErrorLog]\r\nEnable=0\r\n", 22, nullptr, 0));
  }
  // The default is 1, so a 0 can only come from the file.
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 0u);
  const ScopedEnv local("LOCALAPPDATA", path("ローカル"));
  const std::string nested = path("ローカル\\RV38\\rv38-update.log");
  // The program's folder here was never created, so the path falls back to LOCALAPPDATA, itself a
  // Japanese name.
  EXPECT_EQ(platform::AppFilePath(path("なし\\rv38-update.exe"), ".log", AppFileKind::kState, "RV38"),
            nested);
  EXPECT_TRUE(platform::MakeAppFileFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(Fs(path("ローカル\\RV38"))));
}

} // namespace
