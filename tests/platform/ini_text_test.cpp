#include "platform/ini_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Result = platform::IniText::Result;

TEST(IniText, FindsTheValueOfSectionAndKey) {
  struct Case {
    const char* text;
    Result result;
    const char* value;
  };
  const Case cases[] = {
      {"[Usb]\r\nVendorId=1a2b\r\n", Result::kFound, "1a2b"},
      {"[usb]\nvendorid = 1A2B \n", Result::kFound, "1A2B"},
      {"  [ USB ]  \n\tVendorId\t=\tabcd\t\n", Result::kFound, "abcd"},
      {"[Other]\nVendorId=1111\n[Usb]\nVendorId=2222\n", Result::kFound, "2222"},
      {"[Usb]\nVendorId=1111\nVendorId=2222\n", Result::kFound, "1111"},
      {"; comment\n# comment\n[Usb]\n;VendorId=1111\nVendorId=2222", Result::kFound, "2222"},
      {"\xEF\xBB\xBF[Usb]\nVendorId=1a2b\n", Result::kFound, "1a2b"},
      {"[Usb]\nVendorId=\n", Result::kFound, ""},
      {"[Usb]\nVendorId=1a2b # not a comment\n", Result::kFound, "1a2b # not a comment"},
      {"[Usb]\nVendorId=0x1a2b=x\n", Result::kFound, "0x1a2b=x"},
      {"VendorId=1a2b\n", Result::kNoKey, ""},
      {"[Usb]\nVendor=1a2b\n", Result::kNoKey, ""},
      {"[Usb\nVendorId=1a2b\n", Result::kNoKey, ""},
      {"", Result::kNoKey, ""},
  };
  for (const Case& c : cases) {
    const platform::IniText text = platform::FindIniText(c.text, "Usb", "VendorId");
    EXPECT_EQ(text.result, c.result) << c.text;
    EXPECT_EQ(text.value, c.value) << c.text;
  }
}

TEST(IniText, ReadsOnlyARegularFile) {
  tq::test::TempDir dir;
  tq::test::WriteFile(dir / "scanner.ini", "[Usb]\nVendorId=1a2b\n");
  EXPECT_EQ(platform::ReadIniText(dir / "scanner.ini", "Usb", "VendorId").value, "1a2b");
  EXPECT_EQ(platform::ReadIniText(dir / "missing.ini", "Usb", "VendorId").result, Result::kNoFile);
  EXPECT_EQ(platform::ReadIniText(dir / "no-folder/scanner.ini", "Usb", "VendorId").result, Result::kNoFile);
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_EQ(platform::ReadIniText(dir / "folder.ini", "Usb", "VendorId").result, Result::kUnreadable);
}

TEST(IniText, ReadsNoFurtherThanItsLimit) {
  tq::test::TempDir dir;
  const std::string filler(70 * 1024, ';');
  tq::test::WriteFile(dir / "early.ini", "[Usb]\nVendorId=1a2b\n" + filler);
  tq::test::WriteFile(dir / "late.ini", filler + "\n[Usb]\nVendorId=1a2b\n");
  EXPECT_EQ(platform::ReadIniText(dir / "early.ini", "Usb", "VendorId").result, Result::kFound);
  EXPECT_EQ(platform::ReadIniText(dir / "late.ini", "Usb", "VendorId").result, Result::kNoKey);
}

} // namespace
