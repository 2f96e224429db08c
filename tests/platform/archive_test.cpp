/*
 * Packs a fixed set of awkward members and proves that each comes back byte for byte.
 * ReadStoredZip parses the ZIP independently of the packer and returns a map that is compared with
 * Expected(), so both packer and reader must agree on names, sizes and CRCs. Outside Windows the
 * same members also go through files in a temporary folder to unzip, Python and tar, run as child
 * processes. On Windows PackArchive itself must yield a ZIP that the reader accepts.
 */
#include "platform/archive.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "tests/support/child_process.h"

#include <chrono>
#endif

// The support bundle's archives read back: the ZIP by a reader of the test's
// own (on every system, Wine too) and by unzip and Python where they are; the
// tar.gz by tar.
namespace {

using platform::ArchiveMember;

// The NUL in the middle would end the text for strlen, so kMembers takes the length from sizeof,
// less the closing NUL.
constexpr char kHostile[] = "{\"serial\":\"\x1b[2J\0\xff\xfe\",\n";

// Bytes no text file should hold, and names beyond ASCII.
const std::vector<ArchiveMember> kMembers = {
    {"root/contents.txt", "members\r\n", 1'800'000'000},
    {"root/history.jsonl", std::string(kHostile, sizeof kHostile - 1), 1'800'000'000},
    {"root/recordings/empty.pcapng", "", 1'800'000'000},
    {"root/logs/\xe3\x83\xad\xe3\x82\xb0.log", std::string(70'000, '\x9c'), 0},
};

// Each byte passes through unsigned char first: a plain char may be signed, and 0x9c would then
// fill the upper bits with ones. The bytes 50 4b 05 06 give 0x06054b50. The caller makes sure that
// at + 3 lies inside the string.
std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

std::uint16_t Le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1])
                                                                            << 8);
}

// A stored ZIP's members through its central directory, each local header's
// name, sizes and CRC checked against it; nothing on the first fault.
std::optional<std::map<std::string, std::string>> ReadStoredZip(const std::string& zip) {
  // The end record takes 22 bytes when it carries no comment, so it is looked for only at the very
  // end; an archive with a trailing comment is refused.
  if (zip.size() < 22 || Le32(zip, zip.size() - 22) != 0x06054b50) {
    return std::nullopt;
  }
  const std::size_t end = zip.size() - 22;
  const std::uint16_t count = Le16(zip, end + 10);
  // The end record holds the number of entries at offset 10 and the start of the central directory
  // at offset 16.
  std::size_t at = Le32(zip, end + 16);
  std::map<std::string, std::string> members;
  for (std::uint16_t i = 0; i < count; ++i) {
    // A central record has 46 fixed bytes before its name and may not reach into the end record.
    // The method at offset 10 must be 0, stored, since nothing here can inflate.
    if (at + 46 > end || Le32(zip, at) != 0x02014b50 || Le16(zip, at + 10) != 0) {
      return std::nullopt;
    }
    const std::uint32_t crc = Le32(zip, at + 16);
    const std::uint32_t size = Le32(zip, at + 20);
    const std::uint16_t nameSize = Le16(zip, at + 28);
    const std::uint32_t local = Le32(zip, at + 42);
    const std::string name = zip.substr(at + 46, nameSize);
    // The local header has 30 fixed bytes. Its name is cut by its own length field, so a length
    // that differs from the central one shows up as a different name.
    if (local + 30 > zip.size() || Le32(zip, local) != 0x04034b50 || Le32(zip, local + 14) != crc ||
        Le32(zip, local + 18) != size || zip.substr(local + 30, Le16(zip, local + 26)) != name) {
      return std::nullopt;
    }
    // The extra field's length comes from the local header, because it may differ from the central
    // record's. substr shortens silently at the end of the string, so the size is compared before
    // the CRC.
    const std::string bytes = zip.substr(local + 30 + nameSize + Le16(zip, local + 28), size);
    if (bytes.size() != size || platform::Crc32(bytes.data(), bytes.size()) != crc) {
      return std::nullopt;
    }
    members[name] = bytes;
    // On to the next record, past the name, extra field and comment: a 17-byte name such as
    // root/contents.txt with neither of the others advances by 63.
    at += 46 + nameSize + Le16(zip, at + 30) + Le16(zip, at + 32);
  }
  return members;
}

// Keyed by name, so the comparison says nothing of member order, and two members of one name would
// merge into one.
std::map<std::string, std::string> Expected() {
  std::map<std::string, std::string> expected;
  for (const ArchiveMember& m : kMembers) {
    expected[m.name] = m.bytes;
  }
  return expected;
}

TEST(Crc32, AgreesWithTheKnownCheckValues) {
  const struct {
    std::string text;
    std::uint32_t crc;
  } cases[] = {
      {"", 0}, {"123456789", 0xCBF43926u}, {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Crc32(c.text.data(), c.text.size()), c.crc) << c.text;
  }
  // In pieces, the same as whole.
  EXPECT_EQ(platform::Crc32("6789", 4, platform::Crc32("12345", 5)), 0xCBF43926u);
}

TEST(PackZip, EveryMemberReadsBackWithItsBytesAndCrc) {
  const std::optional<std::map<std::string, std::string>> read = ReadStoredZip(platform::PackZip(kMembers));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, Expected());
}

TEST(PackZip, AnEmptyArchiveIsOnlyItsEnd) {
  const std::string zip = platform::PackZip({});
  EXPECT_EQ(zip.size(), 22u);
  const std::optional<std::map<std::string, std::string>> read = ReadStoredZip(zip);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
}

#if !defined(_WIN32)
using namespace std::chrono_literals;

// The ASSERT leaves only this helper; the calling test goes on after a failed write.
void WriteBinary(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The shell's "command -v" exits with 0 when it finds the program, so a check by an absent tool is
// passed over instead of failing.
bool Available(const std::string& program) {
  return tq::test::RunToEnd({"/bin/sh", "-c", "command -v " + program}, {.out = "/dev/null"}, 10s) == 0;
}

// A program found on PATH, as a shell finds it.
std::optional<int> RunFound(std::vector<std::string> args, const tq::test::ChildSetup& setup = {}) {
  // The shell takes the first argument as $0 and the rest as $@, so {"unzip", "-t"} runs unzip
  // with -t. With exec the tool replaces the shell, and the status returned is the tool's own.
  args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\""});
  return tq::test::RunToEnd(args, setup, 30s);
}

TEST(PackZip, UnzipAndPythonReadItWhole) {
  const tq::test::TempDir dir;
  const std::string zip = dir / "bundle.zip";
  WriteBinary(zip, platform::PackZip(kMembers));
  if (Available("unzip")) {
    EXPECT_EQ(RunFound({"unzip", "-t", "-qq", zip}, {.out = dir / "unzip.out"}), 0)
        << tq::test::ReadFile(dir / "unzip.out");
    EXPECT_EQ(RunFound({"unzip", "-p", zip, "root/history.jsonl"}, {.out = dir / "history"}), 0);
    EXPECT_EQ(tq::test::ReadFile(dir / "history"), kMembers[1].bytes);
  }
  if (Available("python3")) {
    // Python checks each CRC and the UTF-8 flag of the names.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "names = z.namelist()\n"
        "assert '\\u30ed\\u30b0' in names[3], names\n"
        "assert z.read(names[3]) == b'\\x9c' * 70000\n"
        "assert z.getinfo(names[0]).date_time[0] == 2027, z.getinfo(names[0]).date_time\n";
    // A failed assert ends Python with a nonzero status and its message in py.err. The first
    // member's time, 1'800'000'000 seconds, falls in mid-January 2027, so the expected year holds
    // in every time zone.
    tq::test::WriteFile(dir / "check.py", script);
    EXPECT_EQ(RunFound({"python3", dir / "check.py", zip}, {.err = dir / "py.err"}), 0)
        << tq::test::ReadFile(dir / "py.err");
  }
}

TEST(PackArchive, TarReadsBackEveryMember) {
  EXPECT_STREQ(platform::ArchiveSuffix(), ".tar.gz");
  std::string error;
  const std::optional<std::string> archive = platform::PackArchive(kMembers, &error);
  ASSERT_TRUE(archive.has_value()) << error;
  const tq::test::TempDir dir;
  WriteBinary(dir / "bundle.tar.gz", *archive);
  // Unpacked into the temporary folder itself, so each member's name is also its path below dir.
  ASSERT_EQ(RunFound({"tar", "-xzf", dir / "bundle.tar.gz", "-C", dir.path()}, {.err = dir / "tar.err"}), 0)
      << tq::test::ReadFile(dir / "tar.err");
  for (const ArchiveMember& m : kMembers) {
    EXPECT_EQ(tq::test::ReadFile(dir / m.name), m.bytes) << m.name;
  }
}
#else
TEST(PackArchive, IsAZipOnWindows) {
  EXPECT_STREQ(platform::ArchiveSuffix(), ".zip");
  std::string error;
  const std::optional<std::string> archive = platform::PackArchive(kMembers, &error);
  ASSERT_TRUE(archive.has_value()) << error;
  // The reader accepts only method 0, so this also demands that the members are stored
  // uncompressed.
  const std::optional<std::map<std::string, std::string>> read = ReadStoredZip(*archive);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, Expected());
}
#endif

} // namespace
