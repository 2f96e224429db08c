#include "tests/console/cli_process.h"
#include "tests/console/patched_program.h"
#include "update/image_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A copy of the built rv38-update-cli with one of its carried images, or the
// digest it was built with, changed inside the executable: the copy runs
// against rv38-sim, refuses at start-up and sends the scanner nothing but the
// inquiries.
namespace {

using namespace cli_test;

std::vector<std::string> SourceLines(int n) {
  const char* env = std::getenv("TQ_SOURCE_DIR");
  const std::string source = env != nullptr && *env != '\0' ? env : TQ_TEST_SOURCE_DIR;
  const std::string text =
      ReadBytes(fs::path(source) / "resources" / ("firmware" + std::to_string(n) + ".srec"));
  std::vector<std::string> lines;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t end = text.find("\r\n", offset);
    lines.push_back(text.substr(offset, end - offset));
    offset = end + 2;
  }
  return lines;
}

unsigned ByteAt(const std::string& line, std::size_t i) {
  return static_cast<unsigned>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16));
}

std::string WithRightChecksum(std::string line) {
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < (line.size() - 2) / 2; ++i) {
    sum += ByteAt(line, i);
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFFu);
  line.replace(line.size() - 2, 2, hex);
  return line;
}

void ChangeDigit(std::string& text, std::size_t pos) {
  text[pos] = text[pos] == '0' ? '1' : '0';
}

// What one case changes: a line of image n (its index and how), or the digest.
struct Damage {
  const char* name;
  int image;
  bool digest; // the built digest instead of a line
  std::function<std::size_t(const std::vector<std::string>&)> line;
  std::function<void(std::string&)> change;
};

// Named by its case, so that ctest's names (and the environment they carry)
// stay plain.
void PrintTo(const Damage& damage, std::ostream* os) {
  *os << damage.name;
}

class DamagedImageProcess : public CliProcess, public ::testing::WithParamInterface<Damage> {
protected:
  // The built program copied into the test's folder with the change made in
  // place: the text changed is found exactly once in the executable.
  fs::path PatchedCopy(const Damage& damage) {
    std::string from;
    std::string to;
    if (damage.digest) {
      from = std::string(update::BuiltImageDigest(damage.image));
      to = from;
      to[20] = to[20] == 'a' ? 'b' : 'a';
    } else {
      const std::vector<std::string> lines = SourceLines(damage.image);
      if (lines.size() < 100) {
        ADD_FAILURE() << "image " << damage.image << " not read from the sources";
        return {};
      }
      const std::size_t index = damage.line(lines);
      // The line with the one before: unique in the executable.
      from = lines[index - 1] + "\r\n" + lines[index] + "\r\n";
      std::string line = lines[index];
      damage.change(line);
      to = lines[index - 1] + "\r\n" + line + "\r\n";
    }
    const fs::path copy = dir_ / "bin/rv38-update-cli";
    EXPECT_TRUE(CopyWithReplaced(Bin("rv38-update-cli"), copy, from, to)) << damage.name;
    return copy;
  }
};

TEST_P(DamagedImageProcess, RefusesAtStartUpAndSendsOnlyTheInquiries) {
  const Damage& damage = GetParam();
  const fs::path copy = PatchedCopy(damage);
  ASSERT_FALSE(copy.empty());
  StartSimulator();
  const CliRun run = RunProgram(copy.string(), {"--accept-terms", "--yes", "--json", "/ErrLog"});

  EXPECT_EQ(run.status, 1) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  const std::string logPath = dir_ / "bin/rv38-update-cli.log";
  EXPECT_EQ(run.lines.back(),
            ResultLine("damaged-image", 1,
                       ",\"image\":" + std::to_string(damage.image) + ",\"log\":\"" + logPath + "\""))
      << Dump(run);
  const std::string number = damage.image == 1 ? "１" : "２";
  EXPECT_TRUE(Has(
      run,
      R"({"event":"message","icon":"error","buttons":"ok","text":"アップデートツールに含まれるファームウェア)" +
          number +
          R"(のデータが壊れています。\nこのファームウェアはスキャナに送っていません。\n)"
          R"(アップデートツールを入手し直してから、もう一度アップデートしてください。","answer":"ok"})"))
      << Dump(run);
  EXPECT_TRUE(Has(
      run, StatusLine("アップデートツールのデータが壊れているため、アップデートを行うことが出来ません。")))
      << Dump(run);
  EXPECT_FALSE(Has(run, R"({"event":"enable","control":1001,"name":"start","enabled":true})")) << Dump(run);
  EXPECT_FALSE(HasEvent(run, "phase")) << Dump(run);

  // The scanner was asked who it is and nothing more.
  const std::vector<std::string> commands = tq::test::SplitLines(Commands());
  EXPECT_FALSE(commands.empty());
  for (const std::string& command : commands) {
    for (const char* written : {"PD", "FD", "DD"}) {
      EXPECT_EQ(command.find(written), std::string::npos) << command;
    }
  }

  // The error log names the image and what is wrong with it.
  const std::string log = tq::test::ReadFile(logPath);
  EXPECT_NE(log.find("OnInitDialog - firmware " + std::to_string(damage.image) + " image damaged ("),
            std::string::npos)
      << log;

  // The history keeps the session with its outcome.
  const CliRun history = RunProgram(copy.string(), {"--history", "--json"});
  ASSERT_GE(history.lines.size(), 2u) << Dump(history);
  EXPECT_NE(history.lines[0].find(R"("outcome":"damaged-image")"), std::string::npos) << Dump(history);

  // --version says which image is not whole.
  const CliRun version = RunProgram(copy.string(), {"--version"});
  EXPECT_EQ(version.status, 0);
  const std::string line = "ファームウェア" + number + "のイメージ: SHA-256 ";
  bool told = false;
  for (const std::string& l : version.lines) {
    if (l.rfind(line, 0) == 0) {
      told = true;
      EXPECT_NE(l.find("（壊れています: "), std::string::npos) << l;
    }
  }
  EXPECT_TRUE(told) << Dump(version);
}

std::size_t Middle(const std::vector<std::string>&) {
  return 99;
}
// The last data record: it ends with the sum word.
std::size_t LastData(const std::vector<std::string>& lines) {
  return lines.size() - 2;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImageProcess,
    ::testing::Values(Damage{"one_digit_1", 1, false, Middle, [](std::string& l) { ChangeDigit(l, 20); }},
                      Damage{"one_digit_2", 2, false, Middle, [](std::string& l) { ChangeDigit(l, 20); }},
                      Damage{"record_checksum", 1, false, Middle,
                             [](std::string& l) { ChangeDigit(l, l.size() - 1); }},
                      Damage{"checksum_made_right", 1, false, Middle,
                             [](std::string& l) {
                               ChangeDigit(l, 20);
                               l = WithRightChecksum(l);
                             }},
                      Damage{"sum_word_only", 2, false, LastData,
                             [](std::string& l) {
                               ChangeDigit(l, l.size() - 3); // the sum word's last digit
                               l = WithRightChecksum(l);
                             }},
                      Damage{"digest_only", 1, true, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The copy as built: both images whole, their digests those of the files.
TEST_F(CliProcess, VersionShowsEachImagesDigestAndThatItIsWhole) {
  const CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  for (int n : {1, 2}) {
    const std::string line = std::string("ファームウェア") + (n == 1 ? "１" : "２") + "のイメージ: SHA-256 " +
                             std::string(update::BuiltImageDigest(n)) + "（正常）";
    EXPECT_TRUE(Has(run, line)) << line << "\n" << Dump(run);
  }
}

} // namespace
