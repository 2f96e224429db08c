/*
 * Runs the update procedure on virtual time against the simulated scanner and gathers what a run
 * left behind: its result, the user's controls, the commands sent and the log. SetUp builds the
 * context first, then a test calls StartScanner, if restarts matter ComeBackAfterSleeps, and
 * RunUpdate. The clock's sleep callback is what brings the scanner back while the run waits for
 * it.
 */
#include "tests/update/support/update_fixture.h"

#include "app/dialogs.h"
#include "device/handle.h"
#include "device/tqdv.h"
#include "platform/module.h"
#include "transport/handle_table.h"
#include "transport/tqcommio.h"
#include "update/download_run.h"

#include <string_view>

namespace tq::test {

void UpdateTest::SetUp() {
  RuntimeDirTest::SetUp();
  context_ = std::make_unique<Context>();
  context_->UseClock(clock_);
  platform::MapModulePath(RecordingUser::kLogModule, dir_ / "rv38update.exe");
  context_->SetLogModule(RecordingUser::kLogModule);
}

void UpdateTest::TearDown() {
  // The callback reaches scanner_ through this, so it has to go before the scanner does.
  clock_.OnSleep({});
  context_.reset();
  platform::MapModulePath(RecordingUser::kLogModule, "");
  scanner_.reset();
  RuntimeDirTest::TearDown();
}

sim::Options UpdateTest::Scanner() {
  sim::Options o;
  o.restart = sim::RestartPolicy::kManual;
  return o;
}

void UpdateTest::StartScanner(const sim::Options& options) {
  scanner_ = std::make_unique<sim::Simulator>(options);
  std::string error;
  ASSERT_TRUE(scanner_->Start(&error)) << error;
}

void UpdateTest::ComeBackAfterSleeps(std::vector<int> sleepsPerRestart) {
  comeBack_ = std::move(sleepsPerRestart);
  restart_ = 0;
  sleepsAway_ = 0;
  // Runs on the worker's thread after each of its (virtual) sleeps.
  clock_.OnSleep([this](platform::DWORD) {
    if (scanner_->Present() || restart_ >= comeBack_.size()) {
      return;
    }
    // With {18, 8} the 18th sleep spent away ends the first restart, and the 8th of a fresh count
    // ends the second. Sleeps while the scanner is present have returned above and do not count.
    if (++sleepsAway_ >= comeBack_[restart_]) {
      sleepsAway_ = 0;
      ++restart_;
      scanner_->ComeBackNow();
    }
  });
}

RunOutcome UpdateTest::RunUpdate(bool confirm, bool recordable) {
  RunOutcome out;
  {
    // Declared in this inner block so that it is destroyed before the two checks below count what
    // is still open.
    update::RunDevice device;
    if (TqDv_OpenSingle(device.connection) == TQDV_STS_SUCCESS) {
      TqDv_GetInfo(device.connection, &device.infoBefore);
    }
    out.infoBefore = device.infoBefore;
    user_ = std::make_unique<RecordingUser>(confirm);
    if (!recordable) {
      user_->RefuseRecord();
    }
    const update::RunResult result = update::DownloadRun(*user_, device, imageCheck_).Run();
    out.run = result;
    out.result = result.status;
    out.outcome = result.outcome;
    // back() needs an element; without one out.controls stays empty.
    if (const std::vector<update::RunControls> controls = user_->controls(); !controls.empty()) {
      out.controls = controls.back();
    }
    out.busyAfter = user_->busy();
    out.deviceAfter = device.connection.open();
  }
  // However the run ended (updated, failed, another scanner, never back),
  // the end of its device closed whatever it held: nobody closes by hand.
  EXPECT_EQ(TqDv_OpenCount(), 0) << "a device handle outlived the run's device";
  EXPECT_EQ(tqcommio::RecordCount(), 0u) << "a transport record outlived the run's device";
  return out;
}

std::vector<std::string> UpdateTest::CommandsAfterInit() const {
  std::vector<std::string> all = scanner_->Commands();
  // Exactly seven commands are no failure: the result is then simply empty.
  if (all.size() < kInquiries) {
    ADD_FAILURE() << "the device information was not read";
    return {};
  }
  return {all.begin() + kInquiries, all.end()};
}

std::string MaskStamp(const std::string& line) {
  // "[#yyyy/mm/dd hh:mm:ss.mmm]": 26 characters, digits where the pattern has '9'.
  static constexpr std::string_view kPattern = "[#9999/99/99 99:99:99.999]";
  if (line.size() < kPattern.size()) {
    return line;
  }
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const char c = line[i];
    // Only the shape is compared, so a month of 99 passes too; one differing character returns the
    // line unchanged.
    if (kPattern[i] == '9' ? (c < '0' || c > '9') : c != kPattern[i]) {
      return line;
    }
  }
  return "[#STAMP]" + line.substr(kPattern.size());
}

std::vector<std::string> UpdateTest::LogLines() const {
  const std::string text = ReadFile(dir_ / "rv38update.log");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(
        MaskStamp(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    // Going on would wrap npos + 2 round to 1 and read the text again from there.
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return lines;
}

} // namespace tq::test
