// Start-up's order, as the built console tool keeps it: a second copy, a
// sibling program and declined terms end it before any setting is read; the
// answers a bug report asks for come whatever the settings say; a runtime
// folder that cannot be used is an ending of its own.
#include "platform/named_mutex.h"
#include "tests/console/cli_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using namespace cli_test;
namespace fs = std::filesystem;

constexpr char kMalformed[] = "[Usb]\nVendorId=1a2b\nVendorId=3c4d\n";

class StartupOrder : public CliProcess {
protected:
  std::string UserSettings() const { return configHome() + "/rv38-update/scanner.ini"; }
  void SpoilSettings() {
    fs::create_directories(configHome() + "/rv38-update");
    tq::test::WriteFile(UserSettings(), kMalformed);
  }
};

struct EarlierEndCase {
  const char* name;
  const char* held; // a mutex a running program holds; nullptr: none
  bool acceptTerms;
  const char* reason;
};

void PrintTo(const EarlierEndCase& c, std::ostream* os) {
  *os << c.name;
}

class EarlierEndTest : public StartupOrder, public ::testing::WithParamInterface<EarlierEndCase> {};

// Whatever the settings file holds, these endings come first and say nothing
// of it.
TEST_P(EarlierEndTest, EndsBeforeTheSettingsAreRead) {
  const EarlierEndCase& c = GetParam();
  SpoilSettings();
  StartSimulator();
  platform::NamedMutex held;
  if (c.held != nullptr) {
    held = platform::NamedMutex::Create(c.held);
  }
  std::vector<std::string> options{"--json"};
  if (c.acceptTerms) {
    options.push_back("--accept-terms");
  }
  const CliRun run = RunCli(options);

  EXPECT_EQ(run.status, 2) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_EQ(run.lines.back(), ResultLine(c.reason, 2)) << Dump(run);
  EXPECT_EQ(run.err.find("scanner.ini"), std::string::npos) << Dump(run);
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.find("scanner.ini"), std::string::npos) << line;
  }
  EXPECT_EQ(Commands(), "") << "the scanner was asked";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EarlierEndTest,
    ::testing::Values(EarlierEndCase{"SecondCopy", "VistoriaLX-PD7 Download tool", true, "already-running"},
                      EarlierEndCase{"SiblingProgram", "VistoriaLX-PD7 Assistant", true, "sibling-running"},
                      EarlierEndCase{"TermsDeclined", nullptr, false, "terms-declined"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the checks passed, the malformed setting is refused as before.
TEST_F(StartupOrder, AMalformedSettingIsRefusedOnceTheChecksHavePassed) {
  SpoilSettings();
  StartSimulator();
  const CliRun run = RunCli({"--accept-terms"});
  EXPECT_EQ(run.status, 2) << Dump(run);
  EXPECT_NE(run.err.find(UserSettings() + " に VendorId が 2 回あり"), std::string::npos) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_EQ(run.lines.back(), "結果: 設定が正しくありません（終了ステータス 2）。") << Dump(run);
  EXPECT_EQ(Commands(), "") << "the scanner was asked";
}

TEST_F(StartupOrder, VersionAndHelpAnswerNamingAMalformedSetting) {
  SpoilSettings();
  CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_TRUE(run.lines[0].starts_with("rv38-update-cli ")) << Dump(run);
  EXPECT_TRUE(Has(run, "USB ベンダー ID: 設定が正しくありません: " + UserSettings() +
                           " に VendorId が 2 回あり、値が異なります（'1a2b' と 3 行目の '3c4d'）。1 "
                           "つにしてください"))
      << Dump(run);
  // The images' digests still follow.
  EXPECT_TRUE(run.lines.back().starts_with("ファームウェア２のイメージ: SHA-256 ")) << Dump(run);

  run = RunCli({"--help"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_TRUE(run.lines[0].starts_with("使い方: rv38-update-cli")) << Dump(run);
  EXPECT_NE(run.err.find("rv38-update-cli: " + UserSettings() + " に VendorId が 2 回あり"),
            std::string::npos)
      << Dump(run);
}

#ifndef _WIN32
// Without its runtime folder no mutex keeps another copy off the scanner:
// the tool ends with a reason of its own, not as a scanner in use.
TEST_F(StartupOrder, AnUnusableRuntimeFolderIsAnEndingOfItsOwn) {
  StartSimulator();
  ASSERT_EQ(::chmod(runtimeDir().c_str(), 0777), 0);
  const std::string problem =
      "実行時フォルダ " + runtimeDir() + " を使えません: グループか他のユーザーが書き込めます（モード 0777）";

  CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 2) << Dump(run);
  EXPECT_EQ(run.err, "rv38-update-cli: " + problem + "\n") << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_EQ(run.lines.back(), ResultLine("runtime-folder", 2, R"(,"message":")" + problem + "\""));
  EXPECT_NE(run.lines.front().find("実行時フォルダが使えないため、アップデートを行うことが出来ません。"),
            std::string::npos)
      << Dump(run);

  run = RunCli({"--accept-terms", "--yes"});
  EXPECT_EQ(run.status, 2) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_EQ(run.lines.back(), "結果: 実行時フォルダが使えないため終了しました（終了ステータス 2）。");

  run = RunCli({"--list", "--json"});
  EXPECT_EQ(run.status, 2) << Dump(run);
  EXPECT_EQ(run.lines,
            std::vector<std::string>{ResultLine("runtime-folder", 2, R"(,"message":")" + problem + "\"")})
      << Dump(run);
  ASSERT_EQ(::chmod(runtimeDir().c_str(), 0700), 0);
  EXPECT_EQ(Commands(), "") << "the scanner was asked";
}
#endif

} // namespace
