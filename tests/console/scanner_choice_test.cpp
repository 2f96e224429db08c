// Two simulated scanners at once: the console tool writes only the one it was
// told to, and refuses to guess. Whatever it refuses, neither scanner
// receives a command that writes (PD, FD, DD).
#include "tests/console/cli_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace cli_test;

// Whether a simulator's command log holds a command that writes.
bool Written(const std::string& log) {
  for (const std::string& line : tq::test::SplitLines(log)) {
    const std::string command = line.substr(line.find(' ') + 1);
    if (command.starts_with("PD") || command.starts_with("FD") || command.starts_with("DD")) {
      return true;
    }
  }
  return false;
}

bool Contains(const CliRun& run, const std::string& part) {
  for (const std::string& line : run.lines) {
    if (line.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::size_t Count(const CliRun& run, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(run.lines.begin(), run.lines.end(),
                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

class ScannerChoiceTest : public CliProcess {
protected:
  // The second scanner: socket ".../usb#vid_<VID>&pid_3005#second".
  void StartSecond(const std::string& serial) {
    second_ = std::make_unique<tq::test::SimProcess>(
        dir_ / "second-commands.log",
        tq::test::ChildSetup{.out = dir_ / "second.out", .err = dir_ / "second.err"});
    ASSERT_TRUE(second_->Start({"--restart-ms=300", "--socket-suffix=second", "--serial=" + serial}))
        << tq::test::ReadFile(dir_ / "second.err");
  }

  void TearDown() override {
    second_.reset();
    CliProcess::TearDown();
  }

  std::string SecondCommands() const { return tq::test::ReadFile(dir_ / "second-commands.log"); }

  std::unique_ptr<tq::test::SimProcess> second_;
};

struct ChoiceCase {
  const char* name;
  const char* secondSerial; // the first one is SIM000001
  std::vector<std::string> args;
  int status;
  std::string result; // how the result event starts
  bool firstWritten;
  bool secondWritten;
  std::vector<std::string> said; // parts of lines on standard output
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class ChoiceTable : public ScannerChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTable, WritesOnlyTheScannerChosen) {
  const ChoiceCase& c = GetParam();
  StartSimulator();
  StartSecond(c.secondSerial);

  const CliRun run = RunCli(c.args);

  EXPECT_EQ(run.status, c.status) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_EQ(run.lines.back().rfind(c.result, 0), 0u) << Dump(run);
  EXPECT_EQ(Written(Commands()), c.firstWritten) << Commands();
  EXPECT_EQ(Written(SecondCommands()), c.secondWritten) << SecondCommands();
  for (const std::string& part : c.said) {
    EXPECT_TRUE(Contains(run, part)) << part << "\n" << Dump(run);
  }
}

const std::string kSeveral = R"({"event":"result","reason":"several-scanners","exit":2,)";
const std::string kFirstScanner = R"("serial":"SIM000001")";
const std::string kSecondPath = R"(&pid_3005#second")";

INSTANTIATE_TEST_SUITE_P(
    TwoScanners, ChoiceTable,
    ::testing::Values(
        // Nothing chosen: both are named, each once, with how to choose.
        ChoiceCase{"no_device_json",
                   "SIM000002",
                   {"--accept-terms", "--yes", "--json"},
                   2,
                   kSeveral + R"("hint":"スキャナが 2 台接続されています。)",
                   false,
                   false,
                   {kFirstScanner, R"("serial":"SIM000002")", kSecondPath}},
        ChoiceCase{
            "no_device_text",
            "SIM000002",
            {"--accept-terms", "--yes"},
            2,
            "結果: スキャナが複数あり、どれをアップデートするか指定されていません（終了ステータス 2）。",
            false,
            false,
            {"スキャナが 2 台接続されています。", "--device=PATH", "    RV-38T/LM  シリアル番号 SIM000001",
             "    RV-38T/LM  シリアル番号 SIM000002", "&pid_3005#second（"}},
        // A serial number two scanners carry chooses neither.
        ChoiceCase{"same_serial",
                   "SIM000001",
                   {"--accept-terms", "--yes", "--json", "--device=SIM000001"},
                   2,
                   kSeveral + R"("device":"SIM000001","hint":"シリアル番号 SIM000001 のスキャナが 2 台)",
                   false,
                   false,
                   {kFirstScanner, kSecondPath}},
        ChoiceCase{"serial",
                   "SIM000002",
                   {"--accept-terms", "--yes", "--json", "--device=SIM000002"},
                   0,
                   R"({"event":"result","reason":"updated","exit":0)",
                   false,
                   true,
                   {R"("serial":"SIM000002","fw1-version":"V16 ")"}},
        // What follows the path's last '#'.
        ChoiceCase{"port",
                   "SIM000002",
                   {"--accept-terms", "--yes", "--json", "--device=second"},
                   0,
                   R"({"event":"result","reason":"updated","exit":0)",
                   false,
                   true,
                   {}},
        // The windowed tool's switch, which --device overrides.
        ChoiceCase{"switch",
                   "SIM000002",
                   {"--accept-terms", "--yes", "--json", "/DEVICE:second"},
                   0,
                   R"({"event":"result","reason":"updated","exit":0)",
                   false,
                   true,
                   {}},
        ChoiceCase{"option_over_switch",
                   "SIM000002",
                   {"--accept-terms", "--yes", "--json", "/Device:second", "--device=SIM000001"},
                   0,
                   R"({"event":"result","reason":"updated","exit":0)",
                   true,
                   false,
                   {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(ScannerChoiceTest, TheRefusalListsEachScannerAsTheListDoes) {
  StartSimulator();
  StartSecond("SIM000002");
  const CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(Count(run, R"({"event":"scanner",)"), 2u) << Dump(run);
  EXPECT_EQ(Count(run, R"({"event":"text")"), 0u) << "no dialog was opened\n" << Dump(run);
  EXPECT_TRUE(Contains(run, R"("vendor-matches":true,"usable":true,"update-needed":true})")) << Dump(run);
  // For the person, on standard error while standard output carries JSON.
  EXPECT_NE(run.err.find("--device=SERIAL"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("シリアル番号 SIM000002"), std::string::npos) << run.err;
}

// Where the first line that starts so stands; the end when none does.
std::vector<std::string>::const_iterator Find(const CliRun& run, const std::string& start,
                                              const std::string& end = "") {
  return std::find_if(run.lines.begin(), run.lines.end(), [&](const std::string& line) {
    return line.starts_with(start) && line.ends_with(end);
  });
}

// Before the confirmation, a person reads which scanner will be written.
TEST_F(ScannerChoiceTest, TheTextRunNamesTheScannerBeforeTheQuestion) {
  StartSimulator();
  StartSecond("SIM000002");
  // No --yes and no terminal: the question is shown and answered Cancel.
  const CliRun run = RunCli({"--accept-terms", "--device=SIM000002"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  const auto named = Find(run, "スキャナ: RV-38T/LM  シリアル番号 SIM000002（", "#second）");
  const auto asked = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.find("アップデート中はスキャナの電源を切ったり") != std::string::npos;
  });
  ASSERT_NE(named, run.lines.end()) << Dump(run);
  ASSERT_NE(asked, run.lines.end()) << Dump(run);
  EXPECT_LT(named, asked) << Dump(run);
  EXPECT_EQ(*(named + 1), "ほかに 1 台のスキャナが接続されています。") << Dump(run);
  EXPECT_FALSE(Written(Commands()));
  EXPECT_FALSE(Written(SecondCommands()));
}

// In JSON the scanner's event and its line in the dialog come before the
// question too.
TEST_F(ScannerChoiceTest, TheJsonRunNamesTheScannerBeforeTheQuestion) {
  StartSimulator();
  const CliRun run = RunCli({"--accept-terms", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  const auto event = Find(run, R"({"event":"scanner",)", R"("moment":"before"})");
  const auto label = Find(
      run,
      R"({"event":"text","control":1029,"name":"scanner","text":"スキャナ: RV-38T/LM  シリアル番号 SIM000001（)",
      R"(&pid_3005#sim）"})");
  const auto asked = Find(run, kConfirmation);
  ASSERT_NE(event, run.lines.end()) << Dump(run);
  ASSERT_NE(label, run.lines.end()) << Dump(run);
  ASSERT_NE(asked, run.lines.end()) << Dump(run);
  EXPECT_LT(event, asked);
  EXPECT_LT(label, asked);
  EXPECT_FALSE(Written(Commands()));
}

} // namespace
