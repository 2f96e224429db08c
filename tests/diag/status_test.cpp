/*
 * Exercises the lookup that turns status codes into names for diagnostics, and the test for quiet
 * statuses. LookupStatusName reports whether a code has a name and leaves the result in one shared
 * buffer, which StatusNameBuffer exposes. A caller must therefore read or copy the name before the
 * next lookup replaces it. Scanner errors take another path: their name is built from the two
 * characters in the low half of the code.
 */
#include "diag/status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StatusName, CatalogueCodesGiveTheirNames) {
  struct Case {
    TqStatus code;
    const char* name;
  };
  const Case cases[] = {
      {0x00000000, "TQDV_STS_SUCCESS"},
      {0x20310001, "TQDV_STS_EXECUTE_ERR"},
      {0x2031000F, "TQDV_STS_WAIT_TIMEOUT"},
      {0x20311001, "TQDV_STS_HANDLE_ERR"},
      {0x20311002, "TQDV_STS_MEM_ALLOC_ERR"},
      {0x20311010, "TQDV_STS_PARAM_ERR"},
      {0x20311015, "TQDV_STS_PARAM_ERR_FORMLENGTH_MIN"},
      {0x20311017, "TQDV_STS_PARAM_ERR_CIS_LIGHT_B"},
      {0x20311314, "TQDV_STS_DIFF_IMAGE_HEIGHT"},
      {0x2031210F, "TQDV_STS_RECVED_NAK_UNKNOWN"},
      {0x20312211, "TQDV_STS_DIFF_RES_CMD"},
      {0x20312223, "TQDV_STS_DIFF_PRM"},
      {0x20210001, "TQIO_STS_EXECUTE_ERR"},
      {0x20210002, "TQIO_STS_NONE_DEVICE"},
      {0x2021000E, "TQIO_STS_USED_DEVICE"},
      {0x2021000F, "TQIO_STS_WAIT_TIMEOUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LookupStatusName(c.code));
    EXPECT_STREQ(StatusNameBuffer(), c.name);
  }
}

// Two constants share 0x20311016, so a lookup by value cannot tell them apart; the order of the
// rows decides which name appears.
TEST(StatusName, SharedCodeIsNamedByItsFirstRow) {
  ASSERT_EQ(TQDV_STS_PARAM_ERR_CIS_LIGHT, TQDV_STS_PARAM_ERR_CIS_LIGHT_F);
  EXPECT_TRUE(LookupStatusName(0x20311016));
  EXPECT_STREQ(StatusNameBuffer(), "TQDV_STS_PARAM_ERR_CIS_LIGHT");
}

// In 0x20014A31 the bytes 4A and 31 are 'J' and '1', giving DeviceError[J1]. The low half of
// 0x20011001 equals that of 0x20311001, a catalogue code, yet its bytes 10 and 01 are still
// printed as raw characters.
TEST(StatusName, ScannerErrorsAreNamedByTheirResultCharacters) {
  struct Case {
    TqStatus code;
    const char* name;
  };
  const Case cases[] = {
      {0x20014A31, "DeviceError[J1]"},
      {DeviceErrorStatus('0', '1'), "DeviceError[01]"},
      {DeviceErrorStatus('E', 'Z'), "DeviceError[EZ]"},
      // Never looked up in the table, even where the low half matches a row.
      {0x20011001, "DeviceError[\x10\x01]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LookupStatusName(c.code));
    EXPECT_STREQ(StatusNameBuffer(), c.name);
  }
  EXPECT_EQ(DeviceErrorStatus('J', '1'), 0x20014A31u);
  EXPECT_TRUE(IsDeviceError(0x20014A31));
  EXPECT_FALSE(IsDeviceError(TQIO_STS_WAIT_TIMEOUT));
}

TEST(StatusName, UnknownCodeEmptiesTheBuffer) {
  const TqStatus unknown[] = {0x20310002, 0x20210007, 0x12345678, 0xFFFFFFFF, 0x00000001};
  for (TqStatus code : unknown) {
    SCOPED_TRACE(code);
    // Fills the buffer first, so the empty string below proves that the failed lookup cleared it,
    // not that it was empty already.
    ASSERT_TRUE(LookupStatusName(TQIO_STS_WAIT_TIMEOUT));
    EXPECT_FALSE(LookupStatusName(code));
    EXPECT_STREQ(StatusNameBuffer(), "");
  }
}

TEST(StatusName, BufferHoldsTheLatestLookup) {
  // The longer name goes first, so leftovers of it would show up behind the shorter one. The
  // pointer is taken between the lookups to show that the buffer stays in place and its content
  // changes under whoever holds it.
  LookupStatusName(TQDV_STS_PARAM_ERR_FORMLENGTH_MAX);
  const char* buffer = StatusNameBuffer();
  LookupStatusName(TQDV_STS_NO_DATA);
  EXPECT_EQ(StatusNameBuffer(), buffer);
  EXPECT_STREQ(buffer, "TQDV_STS_NO_DATA");
  EXPECT_LT(std::strlen(buffer), kStatusNameSize);
}

// Neighbouring codes differ here: 0x2021000E (device in use) is quiet, while 0x2021000F (wait
// timeout) is not, so a range check would not do.
TEST(QuietStatus, OnlySuccessNoDeviceAndDeviceInUse) {
  const struct {
    TqStatus code;
    bool quiet;
  } cases[] = {
      {TQDV_STS_SUCCESS, true},
      {TQIO_STS_NONE_DEVICE, true},
      {TQIO_STS_USED_DEVICE, true},
      {TQIO_STS_WAIT_TIMEOUT, false},
      {TQIO_STS_EXECUTE_ERR, false},
      {TQDV_STS_RECV_RES_TIMEOUT, false},
      {DeviceErrorStatus('J', '1'), false},
      {0x00000001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsQuietStatus(c.code), c.quiet);
  }
}

} // namespace
