// A runtime folder that is not safely ours: the tool must not use the
// scanner's socket or the in-use mutexes in it, and must say that no scanner
// is there rather than fail in some other way.
#include "device/tqdv.h"
#include "diag/status.h"
#include "tests/faults/support/fault_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tq::test {
namespace {

struct UnsafeFolder {
  const char* name;
  void (*spoil)(const std::string& folder);
};

void GroupWritable(const std::string& folder) {
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
}
void OthersWritable(const std::string& folder) {
  ASSERT_EQ(::chmod(folder.c_str(), 0707), 0);
}
void OwnedBySomeoneElse(const std::string& folder) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the folder away";
  }
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
}

class UnsafeRuntimeFolderTest : public FaultTest, public ::testing::WithParamInterface<UnsafeFolder> {};

TEST_P(UnsafeRuntimeFolderTest, ScannerInItIsNotOpened) {
  StartScanner();
  GetParam().spoil(runtimeDir());
  if (IsSkipped()) {
    // Given back as far as it goes; the test is skipped either way.
    [[maybe_unused]] const int givenBack = ::chown(runtimeDir().c_str(), ::geteuid(), ::getegid());
    return;
  }
  TqDvConnection connection;
  EXPECT_EQ(TqDv_OpenSingle(connection), TQIO_STS_NONE_DEVICE);
  EXPECT_FALSE(connection.open());
  EXPECT_TRUE(scanner_->Commands().empty());
  // Given back, the same folder works again at once.
  ASSERT_EQ(::chown(runtimeDir().c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(runtimeDir().c_str(), 0700), 0);
  ASSERT_EQ(TqDv_OpenSingle(connection), TQDV_STS_SUCCESS);
  EXPECT_EQ(TqDv_Close(connection), TQDV_STS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnsafeRuntimeFolderTest,
                         ::testing::Values(UnsafeFolder{"GroupWritable", &GroupWritable},
                                           UnsafeFolder{"OthersWritable", &OthersWritable},
                                           UnsafeFolder{"OwnedBySomeoneElse", &OwnedBySomeoneElse}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tq::test
