#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A private folder for one test, removed with everything in it afterwards.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Gives the test its own TQ_RUNTIME_DIR, TQ_LOCK_DIR, XDG_STATE_HOME, XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS (LOCALAPPDATA and APPDATA on Windows; and temp folder) and a
// system bus address where no bus listens, and
// restores the previous values afterwards, so parallel tests never meet in the
// user's folders nor on the machine's bus.
class RuntimeDirTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir_;
  std::string runtimeDir() const { return dir_ / "run"; }
  std::string lockDir() const { return dir_ / "lock"; }
  std::string stateHome() const { return dir_ / "state"; }   // not created beforehand
  std::string configHome() const { return dir_ / "config"; } // not created beforehand
  // $XDG_CONFIG_DIRS: the machine's settings (/etc/xdg) for the test.
  std::string systemConfig() const { return dir_ / "xdg"; } // not created beforehand

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets an environment variable (empty: unsets it) for this process and what
// it starts, until it goes; the value before comes back then.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::optional<std::string> before_;
};

// Writes a whole file; fails the test on error.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);

} // namespace tq::test
