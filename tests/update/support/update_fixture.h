#pragma once

#include "app/context.h"
#include "platform/fake/virtual_clock.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"
#include "tests/update/support/recording_user.h"
#include "update/image_check.h"
#include "update/run_user.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// What one run left behind.
struct RunOutcome {
  std::optional<std::uint32_t> result;
  tq::Outcome outcome = tq::Outcome::Failed;
  // The controls as the run left them (nothing: never set).
  std::optional<update::RunControls> controls;
  bool busyAfter = true;
  bool deviceAfter = false; // the connection was open when the run had returned
  TQ_DV_INFO infoBefore{};  // read before the run, as a front end does
  update::RunResult run;    // as the run returned it
};

// The update procedure with a recording user and virtual time against the
// in-process simulated scanner, with the error log in the test's folder.
class UpdateTest : public RuntimeDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Manual restarts unless said otherwise.
  static sim::Options Scanner();
  // Starts the simulated scanner; fails the test otherwise.
  void StartScanner(const sim::Options& options = Scanner());
  // Brings the scanner back after each restart, after the run's nth sleep
  // counted from its disappearance (18: at the first attempt after firmware
  // 1's quiet time, 8 after firmware 2's); it stays away after the listed ones.
  void ComeBackAfterSleeps(std::vector<int> sleepsPerRestart);

  // Opens the scanner and reads its record as a front end does, runs the
  // procedure with the given answer to the warning and closes what it left
  // open.
  RunOutcome RunUpdate(bool confirm = true, bool recordable = true);

  // What the user was shown (of the last run).
  std::vector<RecordingUser::Box> Boxes() const { return user_->boxes(); }
  // The bar's positions as they changed during the run.
  std::vector<int> ProgressChanges() const { return user_->progress(); }
  // Texts the status line was given, in order.
  std::vector<std::string> StatusTexts() const { return user_->statusTexts(); }
  // Every command the scanner received after the seven inquiries of the open.
  std::vector<std::string> CommandsAfterInit() const;
  // The error log's lines, time stamps replaced by "[#STAMP]".
  std::vector<std::string> LogLines() const;

  // What the run checks each image with before it sends it.
  update::ImageCheck imageCheck_ = update::CheckCarriedImage;

  platform::fake::VirtualClock clock_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<RecordingUser> user_ = std::make_unique<RecordingUser>();
  std::unique_ptr<sim::Simulator> scanner_;
  // The run's thread only.
  std::vector<int> comeBack_;
  std::size_t restart_ = 0;
  int sleepsAway_ = 0;

public:
  static constexpr std::size_t kInquiries = 7;
};

// "[#2024/05/06 07:08:09.010]" at the start of a line becomes "[#STAMP]".
std::string MaskStamp(const std::string& line);

} // namespace tq::test
