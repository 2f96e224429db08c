/*
 * Checks the lookup of one key in one section of an INI text, first on strings through
 * FindIniText, then on files through ReadIniText. The result tells apart a value found, a key not
 * there, a text whose meaning is in doubt, a missing file and one that cannot be read. For a
 * doubtful text the problem, its line and any competing values are checked too.
 */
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
  // Section and key match in any letter case, while the value keeps its own, and blanks around all
  // three are dropped. Only the first "=" separates, so "0x1a2b=x" is a whole value, and "#"
  // starts a comment only at the start of a line. A repeated key is accepted when both values are
  // equal, and a key before any section belongs to none.
  const Case cases[] = {
      {"[Usb]\r\nVendorId=1a2b\r\n", Result::kFound, "1a2b"},
      {"[usb]\nvendorid = 1A2B \n", Result::kFound, "1A2B"},
      {"  [ USB ]  \n\tVendorId\t=\tabcd\t\n", Result::kFound, "abcd"},
      {"[Other]\nVendorId=1111\n[Usb]\nVendorId=2222\n", Result::kFound, "2222"},
      {"[Usb]\nVendorId=1111\nvendorid = 1111\n", Result::kFound, "1111"},
      {"[Usb]\nVendorId=1111\n[Other]\nVendorId=2222\n", Result::kFound, "1111"},
      {"; comment\n# comment\n[Usb]\n;VendorId=1111\nVendorId=2222", Result::kFound, "2222"},
      {"\xEF\xBB\xBF[Usb]\nVendorId=1a2b\n", Result::kFound, "1a2b"},
      {"[Usb]\nVendorId=\n", Result::kFound, ""},
      {"[Usb]\nVendorId=1a2b # not a comment\n", Result::kFound, "1a2b # not a comment"},
      {"[Usb]\nVendorId=0x1a2b=x\n", Result::kFound, "0x1a2b=x"},
      {"VendorId=1a2b\n", Result::kNoKey, ""},
      {"[Usb]\nVendor=1a2b\n", Result::kNoKey, ""},
      {"", Result::kNoKey, ""},
  };
  for (const Case& c : cases) {
    const platform::IniText text = platform::FindIniText(c.text, "Usb", "VendorId");
    EXPECT_EQ(text.result, c.result) << c.text;
    EXPECT_EQ(text.value, c.value) << c.text;
  }
}

// What would leave the value in doubt is told, never settled by a guess.
TEST(IniText, AValueInDoubtIsMalformed) {
  using Problem = platform::IniText::Problem;
  // text is a std::string because the UTF-16 cases contain NUL bytes, at which a C string would
  // end; hence also their explicit lengths. A line of 0 means that the problem concerns the whole
  // text.
  struct Case {
    std::string text;
    Problem problem;
    int line;
    const char* first;
    const char* second;
  };
  // The line reported is that of the second, conflicting entry: 3 here, and 6 in the next case,
  // where the section is opened again under another spelling.
  const Case cases[] = {
      {"[Usb]\nVendorId=1111\nVendorId=2222\n", Problem::kKeyTwice, 3, "1111", "2222"},
      {"[Usb]\nVendorId=1111\n[Other]\nX=1\n[USB]\nvendorid=2222\n", Problem::kKeyTwice, 6, "1111", "2222"},
      {"[Usb\nVendorId=1a2b\n", Problem::kUnclosedSection, 1, "", ""},
      {"[Other]\nX=1\n\n  [Usb \nVendorId=1a2b\n", Problem::kUnclosedSection, 4, "", ""},
      // Notepad's "Unicode", with and without its byte order mark.
      {std::string("\xFF\xFE[\0U\0s\0b\0]\0", 12), Problem::kUtf16, 0, "", ""},
      {std::string("\xFE\xFF\0[\0U\0s\0b\0]", 12), Problem::kUtf16, 0, "", ""},
      {std::string("[\0U\0s\0b\0]\0", 10), Problem::kUtf16, 0, "", ""},
  };
  for (const Case& c : cases) {
    const platform::IniText text = platform::FindIniText(c.text, "Usb", "VendorId");
    EXPECT_EQ(text.result, Result::kMalformed) << c.text;
    EXPECT_EQ(text.problem, c.problem) << c.text;
    EXPECT_EQ(text.line, c.line) << c.text;
    EXPECT_EQ(text.value, c.first) << c.text;
    EXPECT_EQ(text.other, c.second) << c.text;
  }
}

#if !defined(_WIN32)
// Dotfile managers and configuration management keep settings as links:
// reading is safe, so the file is read where the link leads; a link that
// leads nowhere is no "missing file" to pass over.
TEST(IniText, ReadsThroughASymbolicLink) {
  tq::test::TempDir dir;
  tq::test::WriteFile(dir / "kept.ini", "[Usb]\nVendorId=1a2b\n");
  std::filesystem::create_symlink(dir / "kept.ini", dir / "scanner.ini");
  std::filesystem::create_symlink(dir / "gone.ini", dir / "dangling.ini");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "folder", dir / "to-folder.ini");
  const platform::IniText linked = platform::ReadIniText(dir / "scanner.ini", "Usb", "VendorId");
  EXPECT_EQ(linked.result, Result::kFound);
  EXPECT_EQ(linked.value, "1a2b");
  // A dangling link is kUnreadable and not kNoFile, so a caller that passes over absent settings
  // still notices it.
  EXPECT_EQ(platform::ReadIniText(dir / "dangling.ini", "Usb", "VendorId").result, Result::kUnreadable);
  EXPECT_EQ(platform::ReadIniText(dir / "to-folder.ini", "Usb", "VendorId").result, Result::kUnreadable);
}
#endif

// A missing file and a missing parent folder both count as kNoFile, while a folder under the
// file's name exists and is therefore kUnreadable.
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
  // 71,680 semicolons form one long comment line, which means nothing to the parser wherever the
  // reading stops.
  const std::string filler(70 * 1024, ';');
  tq::test::WriteFile(dir / "early.ini", "[Usb]\nVendorId=1a2b\n" + filler);
  tq::test::WriteFile(dir / "late.ini", filler + "\n[Usb]\nVendorId=1a2b\n");
  EXPECT_EQ(platform::ReadIniText(dir / "early.ini", "Usb", "VendorId").result, Result::kFound);
  // Text beyond the limit is not seen at all: the key is there, but the answer is kNoKey and not
  // an error. early.ini is just as long and still succeeds, because its key comes first.
  EXPECT_EQ(platform::ReadIniText(dir / "late.ini", "Usb", "VendorId").result, Result::kNoKey);
}

} // namespace
