// rv38-update-cli: the tool on a terminal. The same start-up, dialogs and
// update procedure as rv38-update, drawn by the console backend, which plays
// the user: it agrees to the terms (--accept-terms, else asks), confirms the
// update (--yes, else asks), presses the start button when the dialog offers
// it and the exit button once the run is over. Every ending is told in a last
// line (or a result event with --json).
//
// Exit status: 0 updated or nothing to update; 1 initialisation or update
// failed, or the confirmation was refused; 2 ended before the main dialog
// (second copy, sibling program running, terms declined) or a refused command
// line.
#include "app/cli_options.h"
#include "app/downloader_app.h"
#include "app/downloader_dlg.h"
#include "diag/errlog.h"
#include "diag/status.h"
#include "framework/console/console_backend.h"
#include "platform/module.h"
#include "platform/terminal.h"
#include "resources/resource_ids.h"
#include "update/images.h"
#include "update/targets.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

CDownloaderApp theApp;

namespace {

constexpr char kProgram[] = "rv38-update-cli";

#ifndef TQ_VERSION
#define TQ_VERSION "0"
#endif

constexpr char kUsage[] = "使い方: rv38-update-cli [--accept-terms] [--yes] [--json] [/Sum] [/ErrLog]\n";

constexpr char kHelp[] =
    "接続した RV-38T/LM のファームウェアを端末からアップデートします。\n"
    "\n"
    "      --accept-terms  使用許諾を表示せずに同意する\n"
    "      --yes           アップデート前の確認に OK と答える\n"
    "      --json          ダイアログの出来事を JSON 行で標準出力に書く\n"
    "  -h, --help          この説明を表示して終了する\n"
    "  -V, --version       ツールと搭載ファームウェアのバージョンを表示して終了する\n"
    "  /Sum                ファームウェアのサムも表示する\n"
    "  /ErrLog             エラーログを書く\n"
    "\n"
    "使用許諾は、標準出力が端末なら $PAGER（なければ less）で表示します。\n"
    "標準入力が端末でなければ、使用許諾には同意せず、確認はキャンセルします。\n"
    "\n"
    "終了ステータス: 0 アップデート完了またはアップデート不要、1 失敗またはキャンセル、\n"
    "2 開始前に終了（二重起動、他のツールが実行中、使用許諾に同意しない、\n"
    "コマンドラインの誤り）。\n";

// Texts of the main dialog that speak of its buttons, and what the terminal
// says instead.
constexpr char kReady[] = "「アップデート開始」ボタンでアップデートを開始できます。";
constexpr char kNothingToDo[] =
    "アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。";
constexpr char kUpdated[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";

// The status lines that begin the phases of a run: each image is sent, then
// the scanner restarts.
constexpr const char* kPhases[] = {
    "ファームウェア１をダウンロード中",
    "スキャナの再起動中（ファームウェア１）",
    "ファームウェア２をダウンロード中",
    "スキャナの再起動中（ファームウェア２）",
};
constexpr int kPhasesPerImage = 2;

std::vector<console::ControlName> ControlNames() {
  return {
      {0, "title"},
      {IDC_START, "start"},
      {IDC_PROGRESS, "progress"},
      {IDC_STATUS, "status"},
      {IDC_EXIT, "exit"},
      {IDC_FW1_LABEL_BEFORE, "fw1-label"},
      {IDC_FW1_VERSION_BEFORE, "fw1-current"},
      {IDC_FW1_SUM_BEFORE, "fw1-current-sum"},
      {IDC_FW2_LABEL_BEFORE, "fw2-label"},
      {IDC_FW2_VERSION_BEFORE, "fw2-current"},
      {IDC_FW2_SUM_BEFORE, "fw2-current-sum"},
      {IDC_INFO_ICON, "icon"},
      {IDC_INSTRUCTIONS, "instructions"},
      {IDC_GROUP_BEFORE, "current-group"},
      {IDC_GROUP_AFTER, "new-group"},
      {IDC_FW1_LABEL_AFTER, "fw1-new-label"},
      {IDC_FW1_VERSION_AFTER, "fw1-new"},
      {IDC_FW1_SUM_AFTER, "fw1-new-sum"},
      {IDC_FW2_LABEL_AFTER, "fw2-new-label"},
      {IDC_FW2_VERSION_AFTER, "fw2-new"},
      {IDC_FW2_SUM_AFTER, "fw2-new-sum"},
  };
}

// How the main dialog's initialisation ended when it offered no run.
console::Ending InitEnding(const CDialog& dialog) {
  const auto* main = dynamic_cast<const CDownloaderDlg*>(&dialog);
  if (main == nullptr) {
    return {console::Outcome::Failed};
  }
  const TqStatus status = main->GetInitStatus();
  switch (main->GetInitEnd()) {
  case CDownloaderDlg::InitEnd::NothingToDo:
    return {console::Outcome::NothingToDo};
  case CDownloaderDlg::InitEnd::OtherModel:
    return {console::Outcome::WrongModel};
  case CDownloaderDlg::InitEnd::OpenFailed:
    if (status == TQIO_STS_NONE_DEVICE) {
      return {console::Outcome::NoScanner, status};
    }
    if (status == TQIO_STS_USED_DEVICE) {
      return {console::Outcome::ScannerInUse, status};
    }
    return {console::Outcome::Failed, status};
  case CDownloaderDlg::InitEnd::InfoFailed:
    return {console::Outcome::Failed, status};
  case CDownloaderDlg::InitEnd::NotRun:
  case CDownloaderDlg::InitEnd::Ready:
    break;
  }
  return {console::Outcome::Failed};
}

// Each image the run will send is one download and one restart.
int PhaseCount(const CDialog& dialog) {
  const auto* main = dynamic_cast<const CDownloaderDlg*>(&dialog);
  if (main == nullptr) {
    return 0;
  }
  int phases = 0;
  for (int image : {1, 2}) {
    if (FirmwareNeedsUpdate(main->InfoBefore(), image)) {
      phases += kPhasesPerImage;
    }
  }
  return phases;
}

console::MainRole MainDialog() {
  console::MainRole role;
  role.templateId = IDD_DOWNLOADER_DIALOG;
  role.startId = IDC_START;
  role.exitId = IDC_EXIT;
  role.layout.statusId = IDC_STATUS;
  role.layout.progressId = IDC_PROGRESS;
  role.layout.table.beforeGroup = IDC_GROUP_BEFORE;
  role.layout.table.afterGroup = IDC_GROUP_AFTER;
  role.layout.table.rows = {
      {IDC_FW1_LABEL_BEFORE, IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW1_VERSION_AFTER,
       IDC_FW1_SUM_AFTER},
      {IDC_FW2_LABEL_BEFORE, IDC_FW2_VERSION_BEFORE, IDC_FW2_SUM_BEFORE, IDC_FW2_VERSION_AFTER,
       IDC_FW2_SUM_AFTER},
  };
  role.layout.names = ControlNames();
  role.layout.wordings = {
      {kReady, "アップデートを開始できます。確認に OK と答えると始まります。"},
      {kNothingToDo, "アップデートの必要はありません。"},
      {kUpdated, "アップデートは正常に終了しました。"},
  };
  role.layout.phases.assign(std::begin(kPhases), std::end(kPhases));
  role.initEnding = InitEnding;
  role.phaseCount = PhaseCount;
  return role;
}

console::ConsoleIo TerminalIo() {
  console::ConsoleIo io;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.in = &std::cin;
  io.inIsTerminal = platform::IsTerminal(platform::StdStream::In);
  io.outIsTerminal = platform::IsTerminal(platform::StdStream::Out);
  if (io.outIsTerminal) {
    io.columns = [] { return platform::TerminalColumns(platform::StdStream::Out); };
    io.page = platform::ShowInPager;
  }
  return io;
}

void PrintVersion() {
  std::printf("%s %s\n", kProgram, TQ_VERSION);
  const TargetVersion& carried = TargetVersionTable[0];
  const struct {
    int image;
    const char* version;
    const char* sum;
  } images[] = {{1, carried.firmware1Version, carried.firmware1Sum},
                {2, carried.firmware2Version, carried.firmware2Sum}};
  for (const auto& image : images) {
    if (FindFirmwareImage(image.image).present()) {
      std::string version = image.version;
      version.erase(version.find_last_not_of(' ') + 1);
      std::printf("ファームウェア%s: %s（サム %s）\n", image.image == 1 ? "１" : "２", version.c_str(),
                  image.sum);
    }
  }
}

int RefuseCommandLine(const CliCommand& command) {
  std::fprintf(stderr, "%s: %s\n%s詳しくは '%s --help' を見てください。\n", kProgram, command.error.c_str(),
               kUsage, kProgram);
  const console::Outcome outcome = console::Outcome::Usage;
  if (command.json) {
    std::printf("{\"event\":\"result\",\"reason\":\"%s\",\"exit\":%d}\n", console::ReasonWord(outcome),
                console::ExitStatusOf(outcome));
  }
  return console::ExitStatusOf(outcome);
}

// The error log of this program, wherever the log keeps it.
std::filesystem::path ErrorLogPath() {
  return ErrLog_FilePath(platform::InstanceHandle());
}

// Whether the run wrote to the error log: its size or time changed.
class LogWatch {
public:
  LogWatch() : path_(ErrorLogPath()), before_(Stamp()) {}

  // The log's path when it was written since, else empty.
  std::string WrittenPath() const {
    const Mark after = Stamp();
    if (!after.exists || (before_.exists && after.size == before_.size && after.time == before_.time)) {
      return {};
    }
    return path_.string();
  }

private:
  struct Mark {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
  };

  Mark Stamp() const {
    Mark mark;
    std::error_code error;
    if (path_.empty() || !std::filesystem::is_regular_file(path_, error)) {
      return mark;
    }
    mark.size = std::filesystem::file_size(path_, error);
    mark.time = std::filesystem::last_write_time(path_, error);
    mark.exists = !error;
    return mark;
  }

  std::filesystem::path path_;
  Mark before_;
};

int Run(int argc, char** argv, const CliCommand& command) {
  console::ConsoleOptions options;
  options.acceptTerms = command.acceptTerms;
  options.yes = command.yes;
  options.json = command.json;
  console::ConsoleBackend backend(options, TerminalIo(), {IDD_LICENSE_DIALOG, IDC_AGREEMENT_TEXT},
                                  MainDialog());
  const LogWatch log;
  AfxWinMain(argc, argv, backend);

  console::Ending ending = backend.SessionEnding();
  if (console::ExitStatusOf(ending.outcome) != 0 && theApp.m_bErrLog) {
    ending.logPath = log.WrittenPath();
  }
  backend.ReportEnding(ending);
  std::cout.flush();
  return console::ExitStatusOf(ending.outcome);
}

} // namespace

int main(int argc, char** argv) {
  const CliCommand command = ParseCliCommand(argc, argv);
  switch (command.action) {
  case CliCommand::Action::Help:
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  case CliCommand::Action::Version:
    PrintVersion();
    return 0;
  case CliCommand::Action::Refuse:
    return RefuseCommandLine(command);
  case CliCommand::Action::Run:
    break;
  }
  return Run(argc, argv, command);
}
