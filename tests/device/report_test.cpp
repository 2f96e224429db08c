/*
 * Checks what the status reporting functions return, what they write to the log and what they
 * leave in the last error and the history. The fixture maps a module to tool.exe in the test's
 * folder and makes it the log module, so the lines land in tool.log beside it. A virtual clock
 * that stands still fixes the time stamp. A test can therefore set the last error, report one or
 * more statuses and compare the whole file byte for byte, or require that no file exists.
 */
#include "device/report.h"

#include "app/context.h"
#include "device/history.h"
#include "device/log_module.h"
#include "platform/fake/virtual_clock.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using tq::test::ReadFile;

constexpr platform::HMODULE kModule = 0x4152;
constexpr char kStamp[] = "[#2024/05/06 07:08:09.010]";

class ReportTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    platform::MapModulePath(kModule, dir_ / "tool.exe");
    TqDv_SetLogModule(kModule);
  }
  void TearDown() override {
    // The mapping is not a member that goes with the fixture, so it is cleared by hand.
    platform::MapModulePath(kModule, "");
    RuntimeDirTest::TearDown();
  }
  std::string log() const { return dir_ / "tool.log"; }
  std::string Log() const { return ReadFile(log()); }

  // Made first: the clock goes into it.
  Context context_;
  // The third number is the day of the week, as in SYSTEMTIME: 1 is Monday, and the date is 6 May.
  platform::fake::VirtualClock clock_{1000, {2024, 5, 1, 6, 7, 8, 9, 10}};
};

TEST_F(ReportTest, StatusLineLayout) {
  struct Case {
    TqStatus status;
    const char* operation;
    platform::DWORD lastError;
    const char* line;
  };
  // The name is padded to 32 characters: the 14 of TqCd_CmdAckRes get 18 spaces. In 0x20014A31 the
  // low bytes 0x4A and 0x31 are the ASCII codes of J and 1, hence DeviceError[J1].
  const Case cases[] = {
      {TQIO_STS_WAIT_TIMEOUT, "TqCd_CmdAckRes", 0x79,
       "TqCd_CmdAckRes                  :Status=0x2021000f(TQIO_STS_WAIT_TIMEOUT): GetLastError=0x00000079"},
      {TQDV_STS_DIFF_RES_CMD, "TqDv_GetInfo", 0,
       "TqDv_GetInfo                    :Status=0x20312211(TQDV_STS_DIFF_RES_CMD): GetLastError=0x00000000"},
      {0x20014A31, "TqCd_CmdAckRes", 0xABCDEF01,
       "TqCd_CmdAckRes                  :Status=0x20014a31(DeviceError[J1]): GetLastError=0xabcdef01"},
      // No row: the parentheses stand empty.
      {0x2031FFFF, "TqDv_OpenSingle", 2,
       "TqDv_OpenSingle                 :Status=0x2031ffff(): GetLastError=0x00000002"},
      // A name of 32 characters or more is not cut.
      {TQIO_STS_EXECUTE_ERR, "An_Operation_Name_Of_34_Characters", 0,
       "An_Operation_Name_Of_34_Characters:Status=0x20210001(TQIO_STS_EXECUTE_ERR): GetLastError=0x00000000"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // The line prints the last error, so it is set before the call; writing the log must leave it
    // as it was.
    platform::SetLastError(c.lastError);
    EXPECT_EQ(TqDv_ReportStatus(c.status, c.operation), c.status);
    EXPECT_EQ(platform::GetLastError(), c.lastError);
    expected += std::string(kStamp) + c.line + "\r\n";
  }
  // One comparison at the end also checks that the lines append in call order with nothing between
  // them.
  EXPECT_EQ(Log(), expected);
}

TEST_F(ReportTest, SilentAndForeignCodesWriteNothing) {
  const TqStatus silent[] = {TQDV_STS_SUCCESS, TQIO_STS_NONE_DEVICE, TQIO_STS_USED_DEVICE,
                             0x20410001,       0x12345678,           0x00000001};
  for (TqStatus status : silent) {
    SCOPED_TRACE(status);
    // A fresh history for every status: its one entry must outlast the four reports that are given
    // it.
    CommHistory h;
    h.Record(CommHistory::kSent, 2, "ID");
    for (const char* op : {"TqDv_OpenSingle", "TqDv_Close", "TqDv_GetInfo", "TqCd_CmdAckRes"}) {
      EXPECT_EQ(TqDv_ReportStatus(status, op), status);
      EXPECT_EQ(TqDv_ReportStatus(status, op, &h), status);
    }
    // The history waits for a report that is written.
    EXPECT_EQ(h.Count(), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(ReportTest, HistoryIsWrittenBeforeTheStatusLineAndEmptied) {
  CommHistory h;
  h.SetVersionText("Ver(v)");
  h.Record(CommHistory::kSent, 2, "DD");
  h.RecordNote("Recv Error");
  platform::SetLastError(0x3E5);
  TqDv_ReportStatus(TQIO_STS_WAIT_TIMEOUT, "TqCd_CmdAckRes", &h);
  // Read before the log is: reading a file sets it on Windows.
  const platform::DWORD after = platform::GetLastError();
  // The version text leads, with ten spaces where the entries have a number.
  EXPECT_EQ(Log(), std::string("[          ];Ver(v)\r\n"
                               "[0000000000]<(0002bytes)DD\r\n"
                               "[0000000000];(         )Recv Error\r\n") +
                       kStamp +
                       "TqCd_CmdAckRes                  :Status=0x2021000f(TQIO_STS_WAIT_TIMEOUT): "
                       "GetLastError=0x000003e5\r\n");
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(after, 0x3E5u);
}

TEST_F(ReportTest, AlwaysReportsWriteEvenSilentCodesAndNoHistory) {
  struct Case {
    TqStatus status;
    const char* line;
  };
  // TQIO_STS_NONE_DEVICE writes nothing through TqDv_ReportStatus; here it must give a line.
  const Case cases[] = {
      {TQDV_STS_HANDLE_ERR, "TqDv_GetInfo                    :Status=0x20311001(TQDV_STS_HANDLE_ERR): "
                            "GetLastError=0x00000000"},
      {TQDV_STS_PARAM_ERR, "TqDv_GetInfo                    :Status=0x20311010(TQDV_STS_PARAM_ERR): "
                           "GetLastError=0x00000000"},
      {TQIO_STS_NONE_DEVICE, "TqDv_GetInfo                    :Status=0x20210002(TQIO_STS_NONE_DEVICE): "
                             "GetLastError=0x00000000"},
  };
  std::string expected;
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(TqDv_ReportAlways(c.status, "TqDv_GetInfo"), c.status);
    expected += std::string(kStamp) + c.line + "\r\n";
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(ReportTest, LogOffStillReturnsTheStatusAndEmptiesTheHistory) {
  TqDv_SetLogModule(platform::kNoModule);
  CommHistory h;
  h.Record(CommHistory::kSent, 2, "FD");
  EXPECT_EQ(TqDv_ReportStatus(TQDV_STS_SHORT_RESPONSE_ERR, "TqCd_CmdAckRes", &h),
            TQDV_STS_SHORT_RESPONSE_ERR);
  EXPECT_EQ(TqDv_ReportAlways(TQDV_STS_MEM_ALLOC_ERR, "TqDv_OpenSingle"), TQDV_STS_MEM_ALLOC_ERR);
  // Emptied though nothing was written, unlike after a silent status, which leaves the entries in
  // place.
  EXPECT_EQ(h.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(log()));
}

} // namespace
