#include "device/tqdv.h"
#include "platform/fake/virtual_clock.h"
#include "tests/device/support/device_fixture.h"
#include "tests/device/support/info_answers.h"
#include "tests/device/support/scripted_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The error log of failed exchanges as it lands in the file, through the real
// transport: the history's version line and frames with their byte names,
// then the status line.
namespace tq::test {
namespace {

using ::testing::ElementsAre;

class ErrLogEndToEndTest : public DeviceLayerTest {
protected:
  std::unique_ptr<ScriptedPeer> peer_;
};

TEST_F(ErrLogEndToEndTest, DeviceErrorOfSeventhInquiry) {
  platform::fake::VirtualClock clock; // history offsets of 0, fixed stamps
  InfoAnswers answers;
  answers.Data("FV1", "V13 ,B0C1", "J1");
  peer_ = std::make_unique<ScriptedPeer>(answers.Responder());
  ASSERT_TRUE(peer_->Start());
  TqDvConnection& connection = OpenOrFail();

  TQ_DV_INFO info{};
  ASSERT_EQ(TqDv_GetInfo(connection, &info), 0x20014A31u);

  // 21 frames passed; the ring shows the last 14, from the third inquiry's acknowledge on.
  EXPECT_THAT(LogLines(),
              ElementsAre("[          ];Ver(1.0.2.3, S/N:SN1234567, F/V:V15 , F/S:D1A2, H/V:A01, FP/V:V13 )",
                          "[0000000000]>(0002bytes)[ACK]0",         //
                          "[0000000000]>(0014bytes)SN00 SN1234567", //
                          "[0000000000]<(0003bytes)FV0",            //
                          "[0000000000]>(0002bytes)[ACK]0",         //
                          "[0000000000]>(0014bytes)FV00 V15 ,D1A2", //
                          "[0000000000]<(0002bytes)HV",             //
                          "[0000000000]>(0002bytes)[ACK]0",         //
                          "[0000000000]>(0008bytes)HV00 A01",       //
                          "[0000000000]<(0002bytes)DI",             //
                          "[0000000000]>(0002bytes)[ACK]0",         //
                          "[0000000000]>(0006bytes)DI00 3",         //
                          "[0000000000]<(0003bytes)FV1",            //
                          "[0000000000]>(0002bytes)[ACK]0",         //
                          "[0000000000]>(0014bytes)FVJ1 V13 ,B0C1", //
                          "[#STAMP]TqDv_GetInfo                    :Status=0x20014a31(DeviceError[J1]): "
                          "GetLastError=0x00000000"));
}

// The one real wait of this file: a scanner that never acknowledges.
TEST_F(ErrLogEndToEndTest, MissingAcknowledge) {
  peer_ = std::make_unique<ScriptedPeer>(ScriptedPeer::Silent());
  ASSERT_TRUE(peer_->Start());
  TqDvConnection& connection = OpenOrFail();

  const std::string command = "PD0\r";
  char response[256];
  std::int32_t length = sizeof response;
  ASSERT_EQ(TqCd_CmdAckRes(connection, command.data(), 4, response, &length), TQIO_STS_WAIT_TIMEOUT);

  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 5u);
  // The history's offsets depend on real time here: mask them.
  for (std::size_t i = 1; i <= 3; ++i) {
    lines[i].replace(1, 10, "OFFSET....");
  }
  EXPECT_THAT(
      lines, ElementsAre("[#STAMP]TqCommIo_RecvData               :Status=0x2021000f:GetLastError=0x00000000",
                         "[OFFSET....]<(0004bytes)PD0[CR]", //
                         "[OFFSET....]>(0000bytes)",        //
                         "[OFFSET....];(         )Recv Error",
                         "[#STAMP]TqCd_CmdAckRes                  :Status=0x2021000f(TQIO_STS_WAIT_TIMEOUT): "
                         "GetLastError=0x00000000"));
}

} // namespace
} // namespace tq::test
