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
#include "app/context.h"
#include "app/dialog_ids.h"
#include "app/downloader_app.h"
#include "app/downloader_dlg.h"
#include "app/history_view.h"
#include "app/version_text.h"
#include "diag/errlog.h"
#include "diag/status.h"
#include "framework/console/console_backend.h"
#include "platform/module.h"
#include "platform/terminal.h"
#include "platform/types.h"
#include "resources/texts.h"
#include "update/history_file.h"
#include "update/images.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

CDownloaderApp theApp;

namespace {

constexpr char kProgram[] = "rv38-update-cli";

// The status lines that begin the phases of a run: each image is sent, then
// the scanner restarts.
constexpr const char* kPhases[] = {
    texts::run::kFirmware1Downloading,
    texts::run::kFirmware1Restarting,
    texts::run::kFirmware2Downloading,
    texts::run::kFirmware2Restarting,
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
      // The main dialog's texts speak of its buttons; the terminal says these instead.
      {texts::dialog::kReady, texts::console::kReady},
      {texts::dialog::kNothingToDo, texts::console::kNothingToDo},
      {texts::run::kSucceeded, texts::console::kUpdated},
  };
  role.layout.phases.assign(std::begin(kPhases), std::end(kPhases));
  role.initEnding = InitEnding;
  role.phaseCount = PhaseCount;
  return role;
}

console::ConsoleIo TerminalIo() {
  console::ConsoleIo io;
  io.out = &platform::TextStream(platform::StdStream::Out);
  io.err = &platform::TextStream(platform::StdStream::Err);
  io.in = &std::cin;
  io.inIsTerminal = platform::IsTerminal(platform::StdStream::In);
  io.outIsTerminal = platform::IsTerminal(platform::StdStream::Out);
  if (io.outIsTerminal) {
    io.columns = [] { return platform::TerminalColumns(platform::StdStream::Out); };
    io.page = platform::ShowInPager;
  }
  return io;
}

// printf into a standard stream's text stream, so a console shows it whole.
void Print(platform::StdStream stream, const char* format, ...) TQ_PRINTF_FORMAT(2, 3);
void Print(platform::StdStream stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
    platform::TextStream(stream) << text << std::flush;
  }
  va_end(again);
}

int RefuseCommandLine(const CliCommand& command) {
  Print(platform::StdStream::Err, texts::console::kRefused, kProgram, command.error.c_str(),
        texts::console::kUsage, kProgram);
  const console::Outcome outcome = console::Outcome::Usage;
  if (command.json) {
    Print(platform::StdStream::Out, "{\"event\":\"result\",\"reason\":\"%s\",\"exit\":%d}\n",
          console::ReasonWord(outcome), console::ExitStatusOf(outcome));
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
  Context context;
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
  platform::TextStream(platform::StdStream::Out).flush();
  return console::ExitStatusOf(ending.outcome);
}

} // namespace

int main(int argc, char** argv) {
  const CliCommand command = ParseCliCommand(argc, argv);
  switch (command.action) {
  case CliCommand::Action::Help:
    Print(platform::StdStream::Out, "%s\n%s", texts::console::kUsage, texts::console::kHelp);
    return 0;
  case CliCommand::Action::Version:
    Print(platform::StdStream::Out, "%s", VersionText(kProgram).c_str());
    return 0;
  case CliCommand::Action::History:
    return ShowHistory(update::HistoryPath(), command.json, platform::TextStream(platform::StdStream::Out),
                       platform::TextStream(platform::StdStream::Err), kProgram);
  case CliCommand::Action::Refuse:
    return RefuseCommandLine(command);
  case CliCommand::Action::Run:
    break;
  }
  return Run(argc, argv, command);
}
