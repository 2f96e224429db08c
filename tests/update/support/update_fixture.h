#pragma once

#include "resources/resource_ids.h"

#include "framework/headless/headless_backend.h"
#include "platform/fake/virtual_clock.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"
#include "update/update_dialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tq::test {

inline constexpr unsigned kTestDialogId = IDD_DOWNLOADER_DIALOG;

// The main dialog's template with only what the update procedure needs: it opens the
// scanner and reads its information at initialisation, and its start button
// disables both buttons and runs DownloadThread on a thread of its own.
class TestUpdateDialog : public CUpdateDialog {
public:
  static constexpr platform::HMODULE kLogModule = 0x7e571000;

  TestUpdateDialog();
  ~TestUpdateDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  BOOL DestroyWindow() override;

  void OnBnClickedStart();

  // The worker has returned (its result is set).
  bool Done() const { return done_.load(); }
  std::optional<std::uint32_t> Result() const { return result_; }
  void JoinWorker();

  TQDV_HANDLE Device() const { return m_hDevice; }
  bool Busy() const { return m_bBusy.load(); }
  TqStatus OpenStatus() const { return openStatus_; }
  TqStatus InfoStatus() const { return infoStatus_; }

protected:
  platform::HMODULE LogModule() const override { return kLogModule; }
  void DoDataExchange(CDataExchange* pDX) override;
  std::span<const MessageMapEntry> GetMessageMap() const override;

private:
  std::thread worker_;
  std::atomic<bool> done_{false};
  std::optional<std::uint32_t> result_;
  TqStatus openStatus_ = 0;
  TqStatus infoStatus_ = 0;
};

// What one driven run left behind.
struct RunOutcome {
  std::optional<std::uint32_t> result;
  std::optional<DialogState> finalState; // the dialog's controls when the worker had returned
  bool busyAfter = true;
  bool deviceAfter = false; // m_hDevice not null when the worker had returned
};

// The update procedure on the headless backend and virtual time against the
// in-process simulated scanner, with the error log in the test's folder.
class UpdateTest : public RuntimeDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Manual restarts unless said otherwise.
  static sim::Options Scanner();
  // Starts the simulated scanner; fails the test otherwise.
  void StartScanner(const sim::Options& options = Scanner());
  // Brings the scanner back after each restart, after the worker's nth sleep
  // counted from its disappearance (18: at the first attempt after firmware
  // 1's quiet time, 8 after firmware 2's); it stays away after the listed ones.
  void ComeBackAfterSleeps(std::vector<int> sleepsPerRestart);

  // Opens the dialog, presses start with the given answer to the warning
  // box, waits for the worker and closes the dialog. `during` runs in the
  // driver once the worker has returned.
  RunOutcome RunUpdate(int warningAnswer = IDOK, const std::function<void(HeadlessDialog&)>& during = {});

  // The bar's positions as they changed during the run.
  std::vector<int> ProgressChanges() const;
  // Texts the status line was given, in order.
  std::vector<std::string> StatusTexts() const;
  // Every command the scanner received after the dialog's seven inquiries.
  std::vector<std::string> CommandsAfterInit() const;
  // The error log's lines, time stamps replaced by "[#STAMP]".
  std::vector<std::string> LogLines() const;

  platform::fake::VirtualClock clock_;
  HeadlessBackend ui_;
  std::unique_ptr<BackendScope> scope_;
  std::unique_ptr<sim::Simulator> scanner_;
  // The worker's thread only.
  std::vector<int> comeBack_;
  std::size_t restart_ = 0;
  int sleepsAway_ = 0;

public:
  static constexpr std::size_t kInquiries = 7;
};

// "[#2024/05/06 07:08:09.010]" at the start of a line becomes "[#STAMP]".
std::string MaskStamp(const std::string& line);

} // namespace tq::test
