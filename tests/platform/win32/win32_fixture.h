#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tq::test {

// A private folder (a Windows path) and TQ_RUNTIME_DIR inside it for one
// test; both go afterwards.
class Win32Folder : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return folder_ + "\\" + name; }
  std::string runtimeDir() const { return path("run"); }
  // Points TQ_RUNTIME_DIR elsewhere (empty: unset) for the rest of the test.
  static void SetRuntimeDir(const std::string& dir);

private:
  std::string folder_;
};

} // namespace tq::test
