#pragma once

#include "app/context.h"
#include "app/downloader_app.h"
#include "framework/headless/headless_backend.h"
#include "platform/fake/virtual_clock.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// The tool's texts as the user sees them.
namespace text {
inline constexpr char kCaption[] = "Vistoria W ファームウェア アップデートツール";
inline constexpr char kNotConnected[] =
    "スキャナが接続されていません。正しく接続し、アップデートツールを再起動してください。";
inline constexpr char kInfoFailed[] = "アップデート前のバージョン情報取得を行うことが出来ませんでした。";
inline constexpr char kOtherModel[] = "製品が異なります。アップデートを行うことは出来ません。";
inline constexpr char kReady[] = "「アップデート開始」ボタンでアップデートを開始できます。";
inline constexpr char kNothingToDo[] =
    "アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。";
inline constexpr char kNoScannerBox[] =
    "スキャナが接続されていません。\r\n"
    "スキャナの電源がONであることと、ＵＳＢケーブルが接続されていることを確認"
    "してください。";
// The general error box with its code.
std::string GeneralError(unsigned status);
} // namespace text

// A scanner that already carries the tool's images.
sim::Options CurrentScanner();

// Runs the tool's start-up on the headless backend in the test's own runtime
// folder, with a virtual clock and the error log (of /ErrLog) in the test's
// folder. The simulated scanner is started on demand.
class AppTest : public RuntimeDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs InitInstance through the framework with these arguments after the
  // program name; returns the program's exit status.
  int RunTool(const std::vector<std::string>& args = {});

  // The scanner, started in the test's runtime folder.
  sim::Simulator& StartScanner(sim::Options options = {});

  // Agreement dialog answered with "同意する".
  void Agree();
  void Drive(unsigned templateId, HeadlessBackend::Driver driver) {
    backend_.Drive(templateId, std::move(driver));
  }

  std::string logPath() const { return dir_ / "rv38-update.log"; }
  // Lines of the error log, time stamps cut off; empty when there is no log.
  std::vector<std::string> LogTexts() const;

  // Message boxes shown, in order.
  std::vector<HeadlessEvent> Boxes() const { return backend_.MessageBoxes(); }
  // The ids of the dialogs that were opened, in order.
  std::vector<unsigned> OpenedDialogs() const;

  // Made first: the clock goes into it.
  Context context_;
  platform::fake::VirtualClock clock_;
  HeadlessBackend backend_;
  std::unique_ptr<sim::Simulator> scanner_;
};

} // namespace tq::test
