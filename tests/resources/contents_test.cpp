/*
 * Checks the content of two embedded resources: the agreement text and the program icon. Bytes
 * fetches a resource as a view, and the tests then walk that view by hand, the text line by line
 * and through iconv, the icon entry by entry with little-endian reads. Size checks come before the
 * reads that depend on them.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iconv.h>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// A resource that is not found gives an empty view, which the callers' size checks turn into a
// failure.
std::string_view Bytes(unsigned name, unsigned type) {
  const HRSRC res = FindResourceA(platform::kSelfModule, name, type);
  if (res == nullptr) {
    return {};
  }
  return {static_cast<const char*>(LockResource(LoadResource(platform::kSelfModule, res))),
          SizeofResource(platform::kSelfModule, res)};
}

// Strict conversion: false on any byte sequence that is not code page 932.
bool FromCp932(std::string_view in, std::string* out) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  // A half-width katakana grows from one byte to three, which is the largest growth, so three
  // times the input is enough room.
  std::string buffer(in.size() * 3 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = buffer.data();
  std::size_t dstLeft = buffer.size();
  const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  // iconv returns -1 for an invalid byte sequence and also for a character cut off at the end.
  if (rc == static_cast<std::size_t>(-1) || srcLeft != 0) {
    return false;
  }
  out->assign(buffer.data(), buffer.size() - dstLeft);
  return true;
}

TEST(AgreementTextTest, IsShiftJisWithCrLfLinesAndNoTerminator) {
  const std::string_view text = Bytes(IDR_LICENSE, RT_HTML);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\0'), std::string_view::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::size_t longest = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
      // The length leaves out CR LF: for "ab" at the start of the text, LF is at 3 and 3 - 1 - 0
      // gives 2.
      longest = std::max(longest, i - 1 - start);
      start = i + 1;
    } else if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  // Long enough to wrap in the agreement box.
  EXPECT_GT(longest, 200u);
  std::string utf8;
  ASSERT_TRUE(FromCp932(text, &utf8));
  EXPECT_NE(utf8.find("ご使用条件"), std::string::npos);
  EXPECT_NE(utf8.find("RV-38T/LM"), std::string::npos);
}

// The casts to an unsigned byte matter because char may be signed, and a byte such as 0x80 would
// otherwise spread its sign over the upper bits.
unsigned Le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t Le32(std::string_view b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// The 32 and 16 pixel images the dialogs and the task bar take, and the
// larger ones desktops show (up to 256, written as 0 in its entry).
TEST(ProgramIconTest, IsAnIcoFileWithEverySizeFrom256To16) {
  const std::string_view ico = Bytes(IDR_MAINFRAME, RT_GROUP_ICON);
  const unsigned sizes[] = {256, 128, 64, 48, 32, 24, 16};
  constexpr unsigned kCount = std::size(sizes);
  // The header takes 6 bytes and each of the 7 entries 16, so 118 bytes must be there before the
  // entries are read.
  ASSERT_GE(ico.size(), 6u + kCount * 16);
  EXPECT_EQ(Le16(ico, 0), 0u);
  EXPECT_EQ(Le16(ico, 2), 1u); // icon, not cursor
  ASSERT_EQ(Le16(ico, 4), kCount);
  for (unsigned i = 0; i < kCount; ++i) {
    const std::size_t entry = 6 + 16 * i;
    // The size field is one byte, so 256 & 0xFF gives the 0 that stands for 256.
    EXPECT_EQ(static_cast<std::uint8_t>(ico[entry]), sizes[i] & 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(ico[entry + 1]), sizes[i] & 0xFF);
    EXPECT_EQ(Le16(ico, entry + 6), 32u); // bits per pixel
    const std::uint32_t bytes = Le32(ico, entry + 8);
    const std::uint32_t offset = Le32(ico, entry + 12);
    // Asserted, not expected, because the reads at offset below would run past the view otherwise.
    ASSERT_LE(std::size_t{offset} + bytes, ico.size());
    // BITMAPINFOHEADER: the height counts the colour image and its mask.
    const std::size_t maskStride = (sizes[i] + 31) / 32 * 4;
    // The header, four bytes per pixel, then a mask of one bit per pixel with rows padded to 32
    // bits. For 16 pixels that is 40 + 1024 + 4 * 16 = 1128 bytes.
    EXPECT_EQ(bytes, 40 + sizes[i] * sizes[i] * 4 + maskStride * sizes[i]);
    EXPECT_EQ(Le32(ico, offset), 40u);
    EXPECT_EQ(Le32(ico, offset + 4), sizes[i]);
    EXPECT_EQ(Le32(ico, offset + 8), sizes[i] * 2);
  }
}

} // namespace
