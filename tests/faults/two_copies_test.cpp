// Two copies of the console tool with runtime folders of their own (another
// user, sudo) reach one simulated scanner: the second one's runtime folder
// links to the first one's socket. While the first one updates the scanner,
// the restart's quiet time included, the scanner's lock keeps the second
// copy and --list from sending it anything.
#include "platform/device_interfaces.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TwoCopiesTest : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    // Both firmwares outdated; the scanner is back 300 ms after each DD,
    // long before the tool's quiet time is over.
    scanner_ = std::make_unique<SimProcess>(dir_ / "commands.log");
    ASSERT_TRUE(scanner_->Start({"--restart-ms=300"}));
    fs::create_directories(otherRun() + "/devices");
    fs::permissions(otherRun(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(otherRun() + "/devices", fs::perms::owner_all, fs::perm_options::replace);
    for (const fs::directory_entry& e : fs::directory_iterator(runtimeDir() + "/devices")) {
      fs::create_symlink(e.path(), otherRun() + "/devices/" + e.path().filename().string());
      linked_.push_back(otherRun() + "/devices/" + e.path().filename().string());
    }
    ASSERT_FALSE(linked_.empty());
  }

  void TearDown() override {
    first_.reset();
    scanner_.reset();
    RuntimeDirTest::TearDown();
  }

  std::string otherRun() const { return dir_ / "other-run"; }

  // The console tool in the other runtime folder (and state folder), with
  // the same lock folder.
  std::optional<int> RunElsewhere(const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> args{ProgramPath("rv38-update-cli")};
    args.insert(args.end(), options.begin(), options.end());
    return RunToEnd(args,
                    {.out = dir_ / (name + ".out"),
                     .err = dir_ / (name + ".err"),
                     .env = {{"TQ_RUNTIME_DIR", otherRun()}, {"XDG_STATE_HOME", dir_ / "other-state"}}},
                    60s);
  }

  // Real-time wait until the file holds the text.
  static bool WaitForText(const std::string& file, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!Has(ReadFile(file), text)) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Real-time wait until the scanner listens again, seen from the other folder.
  bool WaitUntilBack() const {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!std::all_of(linked_.begin(), linked_.end(), platform::IsListeningSeqpacketSocket)) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  std::size_t Count(const std::string& command) const {
    const std::vector<std::string> commands = scanner_->Commands();
    return static_cast<std::size_t>(
        std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
          return c.size() >= command.size() + 1 && c.ends_with(" " + command);
        }));
  }

  std::unique_ptr<SimProcess> scanner_;
  std::unique_ptr<ChildProcess> first_;
  std::vector<std::string> linked_;
};

TEST_F(TwoCopiesTest, WhileOneCopyWaitsOutTheRestartAnotherSendsTheScannerNothing) {
  // Seen from the other folder before anything runs, it is an ordinary scanner.
  ASSERT_EQ(RunElsewhere({"--list", "--json"}, "list-before"), 0) << ReadFile(dir_ / "list-before.err");
  ASSERT_TRUE(Has(ReadFile(dir_ / "list-before.out"), "\"usable\":true"))
      << ReadFile(dir_ / "list-before.out");

  const std::string firstOut = dir_ / "first.out";
  first_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json"},
      ChildSetup{.out = firstOut, .err = dir_ / "first.err"});
  ASSERT_TRUE(first_->started());
  // Firmware 1 is written and the scanner restarts; the tool waits 8 s
  // before it looks for it again, the scanner is back long before.
  ASSERT_TRUE(WaitForText(firstOut, "{\"event\":\"phase\",\"kind\":\"restart\",\"firmware\":1"))
      << ReadFile(firstOut) << ReadFile(dir_ / "first.err");
  ASSERT_TRUE(WaitUntilBack());
  const std::size_t sent = scanner_->Commands().size();

  ASSERT_EQ(RunElsewhere({"--list", "--json"}, "list"), 0) << ReadFile(dir_ / "list.err");
  const std::string list = ReadFile(dir_ / "list.out");
  EXPECT_TRUE(Has(list, "\"usable\":false")) << list;
  EXPECT_TRUE(Has(list, "\"problem\":\"writing\"")) << list;

  const std::optional<int> second = RunElsewhere({"--accept-terms", "--yes", "--json"}, "second");
  const std::string secondOut = ReadFile(dir_ / "second.out");
  EXPECT_EQ(second, 1) << secondOut << ReadFile(dir_ / "second.err");
  EXPECT_TRUE(Has(secondOut, "\"reason\":\"scanner-in-use\"")) << secondOut;
  EXPECT_TRUE(Has(secondOut, "\"problem\":\"being-updated\"")) << secondOut;

  // Still in the first one's quiet time (else what the sim got proves nothing).
  ASSERT_FALSE(Has(ReadFile(firstOut), "\"kind\":\"download\",\"firmware\":2")) << "the quiet time ran out";
  EXPECT_EQ(scanner_->Commands().size(), sent) << "neither the list nor the second copy may reach it";

  // The first one goes on undisturbed: each firmware went in once.
  EXPECT_EQ(first_->Wait(120s), 0) << ReadFile(firstOut) << ReadFile(dir_ / "first.err");
  EXPECT_TRUE(Has(ReadFile(firstOut), "\"reason\":\"updated\"")) << ReadFile(firstOut);
  EXPECT_EQ(Count("PD0"), 1u);
  EXPECT_EQ(Count("PD1"), 1u);

  // Its run over, the scanner is free for the other folder again.
  ASSERT_EQ(RunElsewhere({"--list", "--json"}, "list-after"), 0) << ReadFile(dir_ / "list-after.err");
  EXPECT_TRUE(Has(ReadFile(dir_ / "list-after.out"), "\"usable\":true")) << ReadFile(dir_ / "list-after.out");
}

} // namespace
} // namespace tq::test
