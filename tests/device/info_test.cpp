/*
 * Tests TqDv_GetInfo, which fills a TQ_DV_INFO record from seven inquiries sent in a fixed order
 * and keeps it with the open handle. The first group runs against the simulated scanner, the
 * others against a scripted peer that can give a short, malformed or refused answer to one
 * inquiry. A query that ends early must leave the caller's record untouched and the handle's
 * infoValid flag clear. One that gets through all seven sets the flag, and later calls on that
 * handle copy the kept record without sending anything.
 */
#include "device/handle.h"
#include "device/info.h"
#include "device/tqdv.h"
#include "sim/simulator.h"
#include "tests/device/support/device_fixture.h"
#include "tests/device/support/info_answers.h"
#include "tests/device/support/scripted_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order matters, as the tests compare it with what the scanner received; the size is the
// number of commands in a full query.
const std::vector<std::string> kInquiries = {"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};

// A field's bytes up to its end, so that what follows the text shows too.
template <std::size_t N> std::string Field(const char (&field)[N]) {
  return std::string(field, N);
}

// The expected bytes of a whole field: the text, then zeros to its end. For N = 5, a
// four-character version gets one zero.
template <std::size_t N> std::string Padded(const std::string& text) {
  std::string s = text;
  s.resize(N, '\0');
  return s;
}

std::string StatusLine(TqStatus status, const char* name) {
  // Fully qualified to reach the fixture's three-argument StatusLine, which the overload here
  // hides from a plain call.
  return ::tq::test::StatusLine("TqDv_GetInfo", status, name);
}

// A record of 0xAA bytes shows both a field that was not filled and a byte that was written when
// none should be.
TQ_DV_INFO Garbage() {
  TQ_DV_INFO info;
  std::memset(&info, 0xAA, sizeof info);
  return info;
}

// Compares raw memory, any padding included, so it does not depend on where a string ends.
bool SameBytes(const TQ_DV_INFO& a, const TQ_DV_INFO& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Against the simulated scanner.
class InfoSimTest : public DeviceLayerTest {
protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    scanner_ = std::make_unique<sim::Simulator>();
    std::string error;
    ASSERT_TRUE(scanner_->Start(&error)) << error;
  }
  // The base class tears down first, while the scanner is still running; only then does the
  // scanner go.
  void TearDown() override {
    DeviceLayerTest::TearDown();
    scanner_.reset();
  }

  std::unique_ptr<sim::Simulator> scanner_;
};

TEST_F(InfoSimTest, FillsRecordFromSevenInquiries) {
  TqDvConnection& connection = OpenOrFail();
  TQ_DV_INFO info = Garbage();

  ASSERT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);

  EXPECT_EQ(scanner_->Commands(), kInquiries);
  const sim::Options o;
  EXPECT_EQ(Field(info.szLibName), Padded<16>("TqDvRv38"));
  EXPECT_EQ(Field(info.szLibVersion), Padded<16>("1.0.2.3"));
  EXPECT_EQ(Field(info.szId), Padded<37>(o.identification));
  EXPECT_EQ(Field(info.szModelName), Padded<16>("RV-38T/LM"));
  EXPECT_EQ(Field(info.szSerialNo), Padded<10>(o.serial));
  EXPECT_EQ(Field(info.szFw1Version), Padded<5>(o.firmware[0].version));
  EXPECT_EQ(Field(info.szFw1Sum), Padded<5>(o.firmware[0].sum));
  EXPECT_EQ(Field(info.szHwVersion), Padded<4>(o.hardwareVersion));
  EXPECT_EQ(info.nDi, o.di - '0');
  // The reserved bytes must be zero, not the 0xAA they held before, so a successful call writes
  // them as well.
  EXPECT_EQ(Field(info.reserved1), std::string(63, '\0'));
  EXPECT_EQ(Field(info.szFw2Version), Padded<5>(o.firmware[1].version));
  EXPECT_EQ(Field(info.szFw2Sum), Padded<5>(o.firmware[1].sum));
  EXPECT_EQ(Field(info.reserved2), std::string(11, '\0'));

  EXPECT_TRUE(connection.handle()->infoValid);
  // The query also builds the version line that heads a written history. FP/V is the version of
  // the second firmware; that firmware's sum, the model, the identification and nDi are left out.
  EXPECT_STREQ(connection.handle()->channel.history.VersionText(),
               ("Ver(1.0.2.3, S/N:" + o.serial + ", F/V:" + o.firmware[0].version + ", F/S:" +
                o.firmware[0].sum + ", H/V:" + o.hardwareVersion + ", FP/V:" + o.firmware[1].version + ")")
                   .c_str());
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(InfoSimTest, SecondCallAnswersFromTheRecord) {
  TqDvConnection& connection = OpenOrFail();
  TQ_DV_INFO first = Garbage();
  TQ_DV_INFO second = Garbage();
  ASSERT_EQ(TqDv_GetInfo(connection, &first), TQDV_STS_SUCCESS);

  EXPECT_EQ(TqDv_GetInfo(connection, &second), TQDV_STS_SUCCESS);

  EXPECT_EQ(scanner_->CommandCount(), kInquiries.size());
  EXPECT_TRUE(SameBytes(first, second));
}

TEST_F(InfoSimTest, NullRecordRunsTheQueryAndLaterCallCopiesIt) {
  TqDvConnection& connection = OpenOrFail();
  // A null record is allowed: the query runs and its result stays with the handle for the next
  // call.
  ASSERT_EQ(TqDv_GetInfo(connection, nullptr), TQDV_STS_SUCCESS);
  EXPECT_EQ(scanner_->CommandCount(), kInquiries.size());

  TQ_DV_INFO info = Garbage();
  EXPECT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);
  EXPECT_EQ(scanner_->CommandCount(), kInquiries.size());
  EXPECT_EQ(Field(info.szModelName), Padded<16>("RV-38T/LM"));
}

TEST_F(InfoSimTest, NewHandleAsksAgain) {
  TqDvConnection& connection = OpenOrFail();
  ASSERT_EQ(TqDv_GetInfo(connection, nullptr), TQDV_STS_SUCCESS);
  ASSERT_EQ(TqDv_Close(connection), TQDV_STS_SUCCESS);

  // Opens again through the same connection object, so the earlier reference now leads to the new
  // handle, whose flag and version text start clear.
  OpenOrFail();
  EXPECT_FALSE(connection.handle()->infoValid);
  EXPECT_STREQ(connection.handle()->channel.history.VersionText(), "");
  TQ_DV_INFO info = Garbage();
  EXPECT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);
  EXPECT_EQ(scanner_->CommandCount(), 2 * kInquiries.size());
}

// Against a scanner that answers as scripted.
class InfoPeerTest : public DeviceLayerTest {
protected:
  TqDvConnection& Open(const InfoAnswers& answers) {
    peer_ = std::make_unique<ScriptedPeer>(answers.Responder());
    // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this function
    // must return a reference.
    EXPECT_TRUE(peer_->Start());
    return OpenOrFail();
  }

  std::unique_ptr<ScriptedPeer> peer_;
};

TEST_F(InfoPeerTest, InvalidHandleIsReportedAndRecordUntouched) {
  TqDvConnection& connection = Open(InfoAnswers());
  TQ_DV_INFO info = Garbage();
  // Not the open connection: one that never opened.
  TqDvConnection none;
  EXPECT_EQ(TqDv_GetInfo(none, &info), TQDV_STS_HANDLE_ERR);
  EXPECT_TRUE(SameBytes(info, Garbage()));
  EXPECT_EQ(peer_->CommandCount(), 0u);
  EXPECT_THAT(LogLines(), ElementsAre(StatusLine(TQDV_STS_HANDLE_ERR, "TQDV_STS_HANDLE_ERR")));
  EXPECT_FALSE(connection.handle()->infoValid);
}

struct EndCase {
  const char* label;
  const char* command;
  // A std::string rather than a C string, as one case has a zero byte in its data.
  std::string data;
  std::string result;
  TqStatus status;
  const char* statusName;
};

class InfoEndTest : public InfoPeerTest, public ::testing::WithParamInterface<EndCase> {};

// Answers that end the query: the caller's record stays as it was, the flag
// stays clear, the status is reported with the history, and the next call
// asks again from the first inquiry.
TEST_P(InfoEndTest, EndsQueryWithoutCopying) {
  const EndCase& c = GetParam();
  InfoAnswers answers;
  answers.Data(c.command, c.data, c.result);
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();

  EXPECT_EQ(TqDv_GetInfo(connection, &info), c.status);

  EXPECT_TRUE(SameBytes(info, Garbage()));
  EXPECT_FALSE(connection.handle()->infoValid);
  const std::vector<std::string> sent = peer_->Commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), c.command);
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), StatusLine(c.status, c.statusName));
  EXPECT_THAT(log[log.size() - 2], ::testing::HasSubstr(std::string(">(")));

  // Doubles as the index of the first command that the next call sends.
  const std::size_t before = peer_->CommandCount();
  TqDv_GetInfo(connection, nullptr);
  ASSERT_GT(peer_->CommandCount(), before);
  EXPECT_EQ(peer_->Commands()[before], "ID");
}

// Lengths include the five bytes before the data: 35 data bytes make the 40 of the first label,
// and the E1 answer without data makes 5. A device error does not end the query by itself, but an
// answer that is too short does, whatever its result. The DI cases fail because the first byte
// after any blanks has to be a digit. A zero byte is no blank; its literal is split because \0
// followed by 4 would read as one octal escape, and the explicit length 3 keeps the bytes from the
// zero on.
INSTANTIATE_TEST_SUITE_P(
    Answers, InfoEndTest,
    ::testing::Values(
        EndCase{"IdOf40Bytes", "ID", std::string(kInfoId).substr(0, 35), "00", TQDV_STS_SHORT_RESPONSE_ERR,
                "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"IdDeviceErrorOf5Bytes", "ID", "", "E1", TQDV_STS_SHORT_RESPONSE_ERR,
                "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"ModelWithoutData", "MN", "", "00", TQDV_STS_SHORT_RESPONSE_ERR,
                "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"SerialOf8", "SN", "12345678", "00", TQDV_STS_SHORT_RESPONSE_ERR,
                "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"HardwareOf2", "HV", "A0", "00", TQDV_STS_SHORT_RESPONSE_ERR, "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"Fw2SumCut", "FV1", "V12 ,A0B", "00", TQDV_STS_SHORT_RESPONSE_ERR,
                "TQDV_STS_SHORT_RESPONSE_ERR"},
        EndCase{"DiLetter", "DI", "A", "00", TQDV_STS_RESPONSE_FORMAT_ERR, "TQDV_STS_RESPONSE_FORMAT_ERR"},
        EndCase{"DiSign", "DI", "-1", "00", TQDV_STS_RESPONSE_FORMAT_ERR, "TQDV_STS_RESPONSE_FORMAT_ERR"},
        EndCase{"DiOnlyBlanks", "DI", "  ", "00", TQDV_STS_RESPONSE_FORMAT_ERR,
                "TQDV_STS_RESPONSE_FORMAT_ERR"},
        EndCase{"DiZeroByteBeforeDigit", "DI",
                std::string(" \0"
                            "4",
                            3),
                "00", TQDV_STS_RESPONSE_FORMAT_ERR, "TQDV_STS_RESPONSE_FORMAT_ERR"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.label); });

TEST_F(InfoPeerTest, RefusedInquiryEndsQueryWithItsStatus) {
  InfoAnswers answers;
  // The peer refuses the fifth inquiry, so DI and FV1 are never sent.
  answers.packets["HV"] = {NakPacket('2')};
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();

  EXPECT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_RECVED_NAK_PRM);
  EXPECT_EQ(peer_->Commands(), (std::vector<std::string>{"ID", "MN", "SN", "FV0", "HV"}));
  EXPECT_TRUE(SameBytes(info, Garbage()));
  EXPECT_EQ(connection.handle()->lastInquiryStatus, TQDV_STS_RECVED_NAK_PRM);
}

struct DiCase {
  std::string data;
  std::int32_t value;
};

class InfoDiTest : public InfoPeerTest, public ::testing::WithParamInterface<DiCase> {};

TEST_P(InfoDiTest, ReadsOneDigitAfterBlanks) {
  InfoAnswers answers;
  answers.Data("DI", GetParam().data);
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();
  ASSERT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);
  EXPECT_EQ(info.nDi, GetParam().value);
}

// One digit is read and the rest ignored: 73 gives 7, and 8x after a line break gives 8, as tab,
// CR and LF count as blanks.
INSTANTIATE_TEST_SUITE_P(Digits, InfoDiTest,
                         ::testing::Values(DiCase{"0", 0}, DiCase{"9", 9}, DiCase{"73", 7}, DiCase{" \t5", 5},
                                           DiCase{"\r\n8x", 8}));

// A device error of an early inquiry does not end the query: its data are
// taken all the same, and only the seventh inquiry's status is returned.
TEST_F(InfoPeerTest, EarlyDeviceErrorsAreTakenAndNotReturned) {
  InfoAnswers answers;
  // Unlike the five-byte E1 answer in the cases above, this one carries full data, so the query
  // goes on.
  answers.Data("ID", kInfoId, "E1");
  answers.Data("SN", "ERRSERIAL", "E2");
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();

  EXPECT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);

  EXPECT_EQ(peer_->Commands(), kInquiries);
  EXPECT_EQ(Field(info.szId), Padded<37>(kInfoId));
  EXPECT_EQ(Field(info.szSerialNo), Padded<10>("ERRSERIAL"));
  EXPECT_TRUE(connection.handle()->infoValid);
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(InfoPeerTest, SeventhDeviceErrorIsReturnedWithFilledRecord) {
  InfoAnswers answers;
  answers.Data("FV1", "V13 ,B0C1", "J1");
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();

  // The low two bytes are the result code in ASCII: J is 0x4A and 1 is 0x31.
  EXPECT_EQ(TqDv_GetInfo(connection, &info), 0x20014A31u);

  EXPECT_EQ(Field(info.szModelName), Padded<16>(kInfoModel));
  EXPECT_EQ(Field(info.szFw2Version), Padded<5>("V13 "));
  EXPECT_EQ(Field(info.szFw2Sum), Padded<5>("B0C1"));
  EXPECT_EQ(info.nDi, 3);
  // The flag is set although the call returned an error, because all seven answers were taken.
  EXPECT_TRUE(connection.handle()->infoValid);
  EXPECT_EQ(connection.handle()->lastStatus, 0x20014A31u);

  const std::vector<std::string> log = LogLines();
  // Seven inquiries of command, acknowledge and response make 21 frames, of which the ring has
  // dropped the first 7.
  ASSERT_EQ(log.size(), 1u + 14u + 1u); // version line, the last 14 frames, status line
  EXPECT_EQ(log.front(), "[          ];Ver(1.0.2.3, S/N:SN1234567, F/V:V15 , F/S:D1A2, H/V:A01, FP/V:V13 )");
  EXPECT_EQ(log.back(), StatusLine(0x20014A31u, "DeviceError[J1]"));

  // A later call copies the record and returns 0 without asking again.
  TQ_DV_INFO again = Garbage();
  EXPECT_EQ(TqDv_GetInfo(connection, &again), TQDV_STS_SUCCESS);
  EXPECT_TRUE(SameBytes(info, again));
  EXPECT_EQ(peer_->CommandCount(), kInquiries.size());
}

struct ModelCase {
  const char* label;
  std::string data;
  std::string field; // all 16 bytes
};

class InfoModelTest : public InfoPeerTest, public ::testing::WithParamInterface<ModelCase> {};

// The model name fills its 16 bytes at most; what follows it in the record is
// never touched.
TEST_P(InfoModelTest, ModelNameFitsItsField) {
  InfoAnswers answers;
  answers.Data("MN", GetParam().data);
  TqDvConnection& connection = Open(answers);
  TQ_DV_INFO info = Garbage();

  ASSERT_EQ(TqDv_GetInfo(connection, &info), TQDV_STS_SUCCESS);

  // At 16 characters the name fills the field and leaves no terminating zero, so szModelName can't
  // be read as a C string without a bound.
  EXPECT_EQ(Field(info.szModelName), GetParam().field);
  EXPECT_EQ(Field(info.szId), Padded<37>(kInfoId));
  EXPECT_EQ(Field(info.szSerialNo), Padded<10>(kInfoSerial));
}

// RV-38T/LM-ABCDEF is exactly 16 characters; the longer name has 26 and loses its last 10.
INSTANTIATE_TEST_SUITE_P(
    Names, InfoModelTest,
    ::testing::Values(ModelCase{"Supported", "RV-38T/LM", Padded<16>("RV-38T/LM")},
                      ModelCase{"OneByte", "X", Padded<16>("X")},
                      ModelCase{"Exactly16", "RV-38T/LM-ABCDEF", "RV-38T/LM-ABCDEF"},
                      ModelCase{"LongerIsCut", "RV-38T/LM-ABCDEFGHIJKLMNOP", "RV-38T/LM-ABCDEF"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tq::test
