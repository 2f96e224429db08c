#include "app/context.h"
#include "device/tqdv.h"
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "transport/tqcommio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The whole tool in real time: the simulated scanner as a process of its own,
// the windowless tool playing the user through agreement, initialisation,
// both downloads, both restarts and the read-back.
namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Field(const char* text, std::size_t n) {
  return std::string(text, ::strnlen(text, n));
}

class EndToEndTest : public RuntimeDirTest {};

TEST_F(EndToEndTest, WholeToolUpdatesTheSimulatedScanner) {
  const std::string simPath = ProgramPath("rv38-sim");
  const std::string toolPath = ProgramPath("rv38-update-headless");
  if (!fs::exists(simPath) || !fs::exists(toolPath)) {
    TQ_SKIP_UNLESS_CI("needs rv38-sim and rv38-update-headless, built beside this test");
  }

  SimProcess scanner(dir_ / "commands.log", {.out = dir_ / "sim.out", .err = dir_ / "sim.out"});
  ASSERT_TRUE(scanner.Start({"--restart-ms=1000"})) << ReadFile(dir_ / "sim.out");

  ChildProcess tool({toolPath, "/ErrLog", "--log-dir=" + dir_.path()},
                    {.in = "", .out = dir_ / "tool.out", .err = dir_ / "tool.out"});
  ASSERT_TRUE(tool.started());
  const std::optional<int> exit = tool.Wait(5min);
  const std::string shown = ReadFile(dir_ / "tool.out");
  ASSERT_TRUE(exit.has_value()) << shown;
  EXPECT_THAT(shown,
              ::testing::HasSubstr(
                  "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。"))
      << shown;

  // Both images went out once, each followed by its restart.
  const std::string commands = ReadFile(dir_ / "commands.log");
  EXPECT_THAT(commands, ::testing::HasSubstr(" PD0\n"));
  EXPECT_THAT(commands, ::testing::HasSubstr(" PD1\n"));
  EXPECT_THAT(ReadFile(dir_ / "sim.out"), ::testing::HasSubstr("firmware 2 installed"));

  // Ask the scanner ourselves what it reports now.
  const Context context;
  TQDV_HANDLE handle = nullptr;
  ASSERT_EQ(TqDv_OpenSingle(&handle), TQDV_STS_SUCCESS) << ReadFile(dir_ / "sim.out");
  TQ_DV_INFO info{};
  const TqStatus read = TqDv_GetInfo(handle, &info);
  TqDv_Close(handle);
  ASSERT_EQ(read, TQDV_STS_SUCCESS);
  EXPECT_EQ(Field(info.szFw1Version, 5), "V16 ");
  EXPECT_EQ(Field(info.szFw1Sum, 5), "E397");
  EXPECT_EQ(Field(info.szFw2Version, 5), "V13 ");
  EXPECT_EQ(Field(info.szFw2Sum, 5), "B073");

  scanner.Stop();
}

} // namespace
} // namespace tq::test
