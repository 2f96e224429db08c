// rv38-update-cli: the tool on a terminal. The same start-up, dialogs and
// update procedure as rv38-update, drawn by the console backend, which plays
// the user: it agrees to the terms (--accept-terms, else asks), confirms the
// update (--yes, else asks), presses the start button when the dialog offers
// it and the exit button once the run is over. Every ending is told in a last
// line (or a result event with --json). Before start-up it may wait for a
// scanner (--wait) and choose one (--device); --list only lists them;
// --report writes a support bundle and sends the scanners nothing but --list's inquiry.
//
// Exit status: 0 updated, nothing to update, listed or reported; 1 a support
// bundle that could not be written, initialisation or
// update failed, no scanner, another scanner after a restart, a damaged
// firmware image carried, the confirmation was refused, or the start of the
// write could not be recorded; 2 ended before the main dialog (second copy,
// sibling program running, terms declined), a refused command line, a
// malformed vendor id in a settings file, an unusable runtime folder, or
// several scanners attached and none chosen; 3 a session that would have
// ended with 0 but whose standard output could not all be written. A signal
// ends the program after its last line, as the signal asks: held while the
// scanner is written, told at once at any other moment.
#include "app/cli/device_choice.h"
#include "app/cli/history_view.h"
#include "app/cli/list_command.h"
#include "app/cli/report_command.h"
#include "app/cli/signal_ending.h"
#include "app/cli_options.h"
#include "app/context.h"
#include "app/dialog_ids.h"
#include "app/downloader_app.h"
#include "app/downloader_dlg.h"
#include "app/runtime_report.h"
#include "app/scanner_choice.h"
#include "app/scanner_list.h"
#include "app/scanner_problem.h"
#include "app/session_recording.h"
#include "app/support_bundle.h"
#include "app/vendor_setting.h"
#include "app/version_text.h"
#include "app/write_guard.h"
#include "diag/errlog.h"
#include "diag/status.h"
#include "framework/console/console_backend.h"
#include "framework/console/help_layout.h"
#include "framework/console/text.h"
#include "platform/app_files.h"
#include "platform/command_line.h"
#include "platform/device_arrival.h"
#include "platform/json.h"
#include "platform/module.h"
#include "platform/signal_hold.h"
#include "platform/system_kind.h"
#include "platform/terminal.h"
#include "platform/types.h"
#include "resources/texts.h"
#include "transport/tqcommio.h"
#include "update/history_file.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

CDownloaderApp theApp;

namespace {

constexpr char kProgram[] = "rv38-update-cli";
// The exit status of an otherwise successful session whose output could not
// all be written.
constexpr int kExitOutputLost = 3;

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
      {IDC_SCANNER, "scanner"},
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
  case CDownloaderDlg::InitEnd::OpenFailed: {
    console::Ending ending{console::Outcome::Failed, status};
    if (status == TQIO_STS_NONE_DEVICE) {
      ending.outcome = console::Outcome::NoScanner;
    } else if (status == TQIO_STS_USED_DEVICE) {
      ending.outcome = console::Outcome::ScannerInUse;
    }
    // Why, when more is known: another vendor id, no access, held elsewhere.
    ending.fields = main->GetOpenProblem().Fields();
    return ending;
  }
  case CDownloaderDlg::InitEnd::InfoFailed:
    return {console::Outcome::Failed, status};
  case CDownloaderDlg::InitEnd::DamagedImage: {
    console::Ending ending{console::Outcome::DamagedImage};
    ending.image = main->GetDamagedImage();
    return ending;
  }
  case CDownloaderDlg::InitEnd::NotRun:
  case CDownloaderDlg::InitEnd::Ready:
    break;
  }
  return {console::Outcome::Failed};
}

console::MainRole MainDialog() {
  console::MainRole role;
  role.templateId = IDD_DOWNLOADER_DIALOG;
  role.startId = IDC_START;
  role.exitId = IDC_EXIT;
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
  // The scanner the run writes, named before the confirmation.
  role.layout.lineIds = {IDC_SCANNER};
  role.initEnding = InitEnding;
  role.runFields = [](const CDialog& dialog) {
    const auto* main = dynamic_cast<const CDownloaderDlg*>(&dialog);
    return main != nullptr ? main->GetRunProblem().Fields()
                           : std::vector<std::pair<std::string, std::string>>{};
  };
  role.runImage = [](const CDialog& dialog) -> std::optional<int> {
    const auto* main = dynamic_cast<const CDownloaderDlg*>(&dialog);
    return main != nullptr ? std::optional<int>(main->GetDamagedImage()) : std::nullopt;
  };
  role.interrupted = [](CDialog& dialog) {
    if (auto* main = dynamic_cast<CDownloaderDlg*>(&dialog)) {
      main->SessionInterrupted();
    }
  };
  return role;
}

console::ConsoleIo TerminalIo() {
  console::ConsoleIo io;
  io.out = &platform::TextStream(platform::StdStream::Out);
  io.err = &platform::TextStream(platform::StdStream::Err);
  io.in = &platform::TextInput();
  io.inIsTerminal = platform::IsTerminal(platform::StdStream::In);
  io.outIsTerminal = platform::IsTerminal(platform::StdStream::Out);
  if (io.outIsTerminal) {
    io.columns = [] { return platform::TerminalColumns(platform::StdStream::Out); };
    io.page = platform::ShowInPager;
  }
  return io;
}

// The same for a run that may ask someone: while standard output carries
// JSON or goes to a file or a pipe, the questions go to the person's
// terminal (held by `terminal`), else to standard error.
console::ConsoleIo AskingIo(bool json, std::unique_ptr<platform::PersonTerminal>& terminal) {
  console::ConsoleIo io = TerminalIo();
  if (!io.inIsTerminal || (io.outIsTerminal && !json)) {
    return io;
  }
  terminal = platform::OpenPersonTerminal();
  if (terminal) {
    io.ask = &terminal->Out();
    io.askColumns = [person = terminal.get()] { return person->Columns(); };
  } else if (platform::IsTerminal(platform::StdStream::Err)) {
    io.askColumns = [] { return platform::TerminalColumns(platform::StdStream::Err); };
  }
  return io;
}

// --help, fitted to a terminal's width.
void PrintHelp() {
  const std::size_t columns = platform::IsTerminal(platform::StdStream::Out)
                                  ? platform::TerminalColumns(platform::StdStream::Out)
                                  : 0;
  const std::string text = std::string(texts::console::kUsage) + "\n" +
                           (platform::kWindows ? texts::console::kHelpWindows : texts::console::kHelp);
  std::ostream& out = platform::TextStream(platform::StdStream::Out);
  for (const std::string& line : console::FitHelp(text, columns)) {
    out << line << '\n';
  }
  out << std::flush;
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

// `error`: why there is no vendor setting in effect (a malformed settings
// file), said in its place.
std::string VersionReport(const std::optional<VendorSetting>& vendor, const std::string& error) {
  std::string text = VersionText(kProgram);
  text += console::TerminalText(vendor ? DescribeVendorSetting(*vendor)
                                       : texts::Fill(texts::vendor::kRefused, {error})) +
          "\n";
  return text + ImageDigestText();
}

void PrintVersion(const std::optional<VendorSetting>& vendor, const std::string& error) {
  Print(platform::StdStream::Out, "%s", VersionReport(vendor, error).c_str());
}

// An ending before anything ran: with --json its result event; the exit status.
// `message`, when not empty: what was said on standard error.
int EndBeforeRun(const CliCommand& command, console::Outcome outcome, const std::string& message = {}) {
  if (command.json) {
    const std::string said =
        message.empty() ? std::string() : ",\"message\":" + platform::JsonString(message);
    Print(platform::StdStream::Out, "{\"event\":\"result\",\"reason\":\"%s\",\"exit\":%d%s}\n",
          console::ReasonWord(outcome), console::ExitStatusOf(outcome), said.c_str());
  }
  return console::ExitStatusOf(outcome);
}

int RefuseCommandLine(const CliCommand& command) {
  // The error quotes the argument as given: no escape of it reaches the terminal.
  Print(platform::StdStream::Err, texts::console::kRefused, kProgram,
        console::TerminalText(command.error).c_str(), texts::console::kUsage, kProgram);
  return EndBeforeRun(command, console::Outcome::Usage);
}

// A setting the tool cannot use (a malformed vendor id in a settings file):
// said on standard error, and told like a refused command line.
int RefuseSetting(const CliCommand& command, const std::string& error) {
  Print(platform::StdStream::Err, "%s: %s\n", kProgram, console::TerminalText(error).c_str());
  return EndBeforeRun(command, console::Outcome::BadSetting, error);
}

// A line for the person at the terminal: standard error while standard
// output carries JSON; fitted to a terminal's width as the dialogs' texts are.
void SayToPerson(const CliCommand& command, const std::string& text) {
  const platform::StdStream stream = command.json ? platform::StdStream::Err : platform::StdStream::Out;
  const std::size_t columns = platform::IsTerminal(stream) ? platform::TerminalColumns(stream) : 0;
  for (const std::string& line : console::WrapLines(console::TerminalText(text), columns)) {
    Print(stream, "%s\n", line.c_str());
  }
}

// The log module of what runs before start-up (the list, the choice of a
// scanner): this program's with /ErrLog, else none.
platform::HMODULE LogModuleOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && IsSwitch(argv[i], "/ErrLog")) {
      return platform::InstanceHandle();
    }
  }
  return platform::kNoModule;
}

// The view an ending is told in without the dialogs.
std::unique_ptr<console::ConsoleView> EndingView(const CliCommand& command, const console::ConsoleIo& io) {
  if (command.json) {
    return console::MakeJsonView(*io.out, *io.err);
  }
  return console::MakeHumanView(*io.out, *io.err, console::Screen{io.outIsTerminal, io.columns}, {});
}

// A signal before the dialogs, or with none (--wait, --list, --history):
// nothing was sent; the ending says so, with the signal.
void TellInterrupted(const CliCommand& command, int signal) {
  console::Ending ending{console::Outcome::Signalled};
  ending.signal = console::EndingSignal{platform::SignalName(signal), EndingSignalWords(signal),
                                        platform::ExitStatusOfEnding(signal)};
  const console::ConsoleIo io = TerminalIo();
  EndingView(command, io)->Ended(ending);
  io.out->flush();
  io.err->flush();
}

// The recording's event for scripts: it is off, where and why.
std::string RecordingOffEvent(const std::string& path, const char* word) {
  return std::string("{\"event\":\"recording\",\"state\":\"off\",\"path\":") + platform::JsonString(path) +
         ",\"reason\":\"" + word + "\"}";
}

std::string RecordingOffLine(const std::string& path, const std::string& why) {
  return console::TerminalText(texts::Fill(texts::console::kRecordingOff, {kProgram, path, why}));
}

// rv38-update-cli --list.
int List(int argc, char** argv, const CliCommand& command, const VendorSetting& vendor,
         SignalEnding& endings) {
  Context context;
  context.SetLogModule(LogModuleOf(argc, argv));
  SessionRecording recording(kProgram);
  recording.VendorFrom(vendor);
  recording.TellBy([&command](const std::string& path, const std::string& why, const char* word) {
    Print(platform::StdStream::Err, "%s", RecordingOffLine(path, why).c_str());
    if (command.json) {
      Print(platform::StdStream::Out, "%s\n", RecordingOffEvent(path, word).c_str());
    }
  });
  const console::ConsoleIo io = TerminalIo();
  // Without the runtime folder no in-use mutex can be asked: every scanner
  // would look in use.
  if (const std::optional<std::string> problem =
          ReportUnusableRuntimeDir(argc > 0 ? argv[0] : nullptr, LogModuleOf(argc, argv), stderr)) {
    console::Ending ending{console::Outcome::RuntimeFolder};
    ending.fields.emplace_back("message", *problem);
    EndingView(command, io)->Ended(ending);
    io.out->flush();
    return console::ExitStatusOf(ending.outcome);
  }
  TqCommIo_SetVendorId(vendor.id);
  endings.TellBy([&command](int signal) { TellInterrupted(command, signal); });
  const std::vector<ListedScanner> list = ListScanners();
  // In one write: a signal's ending comes after the list, never inside a line.
  std::ostringstream body;
  if (command.json) {
    WriteListEvents(list, body);
  } else {
    WriteListText(list, vendor, body);
  }
  *io.out << body.str() << std::flush;
  const console::Ending ending = ListEnding(list, vendor);
  recording.End(console::ReasonWord(ending.outcome), console::ExitStatusOf(ending.outcome));
  endings.Finish([&] {
    EndingView(command, io)->Ended(ending);
    io.out->flush();
  });
  return console::ExitStatusOf(ending.outcome);
}

// What --list says, for the bundle: asked as --list asks, or why not.
std::optional<std::string> ListReport(int argc, char** argv, const std::optional<VendorSetting>& vendor,
                                      std::string* why) {
  if (!vendor) {
    *why = "no vendor id in effect";
    return std::nullopt;
  }
  if (const std::optional<std::string> problem =
          ReportUnusableRuntimeDir(argc > 0 ? argv[0] : nullptr, LogModuleOf(argc, argv), stderr)) {
    *why = *problem;
    return std::nullopt;
  }
  TqCommIo_SetVendorId(vendor->id);
  const std::vector<ListedScanner> list = ListScanners();
  std::ostringstream text;
  WriteListText(list, *vendor, text);
  text << console::EndingLine(ListEnding(list, *vendor)) << '\n';
  return text.str();
}

// The folder the program was started in, UTF-8.
std::string CurrentFolder() {
  std::error_code error;
  const std::u8string folder = std::filesystem::current_path(error).u8string();
  return error ? std::string(".") : std::string(folder.begin(), folder.end());
}

// rv38-update-cli --report: the support bundle. A refused setting is part of
// what it reports, never a reason not to write it.
int Report(int argc, char** argv, const CliCommand& command, const std::optional<VendorSetting>& vendor,
           const std::string& vendorError, SignalEnding& endings) {
  Context context;
  context.SetLogModule(LogModuleOf(argc, argv));
  endings.TellBy([&command](int signal) { TellInterrupted(command, signal); });
  BundleSources sources;
  sources.versionText = VersionReport(vendor, vendorError);
  sources.listText = ListReport(argc, argv, vendor, &sources.listNote);
  sources.vendor = vendor;
  sources.vendorError = vendorError;
  sources.programFile = OwnProgramFile();
  sources.historyPath = update::HistoryPath();
  sources.recordingsFolder =
      platform::UserAppFilePath("recordings", platform::AppFileKind::kState, "rv38-update");
  const BundleWritten written = WriteBundle(sources, command.reportFile, CurrentFolder());
  std::ostringstream out;
  int status = 0;
  if (written.ok()) {
    if (command.json) {
      WriteReportEvents(written, out);
    } else {
      WriteReportText(written, out);
    }
  } else {
    Print(platform::StdStream::Err, "%s: %s\n", kProgram,
          console::TerminalText(ReportFailureLine(written)).c_str());
    if (command.json) {
      WriteReportFailureEvent(written, out);
    }
    status = kReportUnwritableExit;
  }
  std::ostream& stream = platform::TextStream(platform::StdStream::Out);
  endings.Finish([&] { stream << out.str() << std::flush; });
  return status;
}

// rv38-update-cli --history: the entries in one write, then the result event
// as the program's own ending.
int History(const CliCommand& command, SignalEnding& endings) {
  endings.TellBy([&command](int signal) { TellInterrupted(command, signal); });
  std::ostringstream text;
  const int status = ShowHistory(update::HistoryPath(), command.json, text,
                                 platform::TextStream(platform::StdStream::Err), kProgram);
  std::string body = text.str();
  std::string result;
  if (command.json) {
    // Its last line is the result event.
    const std::size_t last = body.size() >= 2 ? body.rfind('\n', body.size() - 2) : std::string::npos;
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    result = body.substr(start);
    body.resize(start);
  }
  std::ostream& out = platform::TextStream(platform::StdStream::Out);
  out << body << std::flush;
  endings.Finish([&] { out << result << std::flush; });
  return status;
}

// Several scanners and no choice among them (or a serial number that
// several carry): each is named, with how to choose, and nothing is written.
console::Ending RefuseSeveral(const CliCommand& command, const ScannerChoice& choice,
                              const std::optional<std::string>& asked) {
  const std::string count = std::to_string(choice.scanners.size());
  const bool ambiguous = choice.kind == ScannerChoice::Kind::kAmbiguous;
  const std::string text = ambiguous ? texts::Fill(texts::console::kSameSerial, {asked.value_or(""), count})
                                     : texts::Fill(texts::console::kSeveralScanners, {count});
  SayToPerson(command, text);
  for (const std::string& line : ListLines(choice.scanners)) {
    SayToPerson(command, line);
  }
  if (command.json) {
    WriteListEvents(choice.scanners, platform::TextStream(platform::StdStream::Out));
  }
  console::Ending ending{console::Outcome::Ambiguous};
  if (ambiguous) {
    ending.fields.emplace_back("device", asked.value_or(""));
  }
  ending.fields.emplace_back("hint", text);
  return ending;
}

// Before start-up: the wait for a scanner (--wait) and the scanner chosen
// (--device, else /Device:). An ending when the run cannot go on: the scanner
// asked for is not there, or it is not known which of several to update; and
// nothing was sent that writes.
std::optional<console::Ending> PrepareRun(int argc, char** argv, const CliCommand& command,
                                          Context& context) {
  context.SetLogModule(LogModuleOf(argc, argv));
  const std::optional<std::string> asked = command.device ? command.device : DeviceSwitch(argc, argv);
  if (command.wait) {
    platform::DeviceArrivalWatch watch;
    WaitForScanner({command.waitSeconds, asked, [&](platform::DWORD ms) { watch.Wait(ms); },
                    [&](const std::string& line) { SayToPerson(command, line); }});
  }
  theApp.m_bDeviceChosen = true;
  const ScannerChoice choice = ChooseScanner(asked, true);
  switch (choice.kind) {
  case ScannerChoice::Kind::kFirst:
    break;
  case ScannerChoice::Kind::kChosen:
    theApp.m_devicePath = choice.path;
    break;
  case ScannerChoice::Kind::kUnknown: {
    const ScannerProblem problem = UnknownDevice(asked.value_or(""));
    SayToPerson(command, problem.text);
    console::Ending ending{console::Outcome::NoScanner};
    ending.fields = problem.Fields();
    return ending;
  }
  case ScannerChoice::Kind::kSeveral:
  case ScannerChoice::Kind::kAmbiguous:
    return RefuseSeveral(command, choice, asked);
  }
  // Start-up sets its own from here on.
  context.SetLogModule(platform::kNoModule);
  return std::nullopt;
}

// The error log of this program, wherever the log keeps it. Paths are UTF-8.
std::filesystem::path ErrorLogPath() {
  const std::string path = ErrLog_FilePath(platform::InstanceHandle());
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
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
    const std::u8string path = path_.u8string();
    return std::string(path.begin(), path.end());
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

// A console opened for this program alone closes with it: the last lines
// stay until the user has read them.
void PauseBeforeOwnConsoleCloses() {
  if (platform::ConsoleClosesWithProgram()) {
    Print(platform::StdStream::Err, "\n%s", texts::console::kPressAnyKey);
    platform::WaitForKeyPress();
    Print(platform::StdStream::Err, "\n");
  }
}

// `option`: the vendor id the command line asked for. The settings are read
// only once start-up's checks have passed (a second copy, a sibling program,
// declined terms end it first, whatever the settings say), then the scanner
// is chosen.
int Run(int argc, char** argv, const CliCommand& command, const std::optional<std::string>& option,
        SignalEnding& endings) {
  Context context;
  SessionRecording recording(kProgram);
  std::optional<console::Ending> early;
  theApp.m_bVendorIdSet = true;
  theApp.m_bDeviceChosen = true;
  theApp.m_prepare = [&]() {
    std::string error;
    const std::optional<VendorSetting> vendor = ResolveVendorSetting(option, &error);
    if (!vendor) {
      ErrLog_Printf(LogModuleOf(argc, argv), "InitInstance - vendor id refused: %s", error.c_str());
      Print(platform::StdStream::Err, "%s: %s\n", kProgram, console::TerminalText(error).c_str());
      early = console::Ending{console::Outcome::BadSetting};
      early->fields.emplace_back("message", error);
      return false;
    }
    TqCommIo_SetVendorId(vendor->id);
    recording.VendorFrom(*vendor);
    theApp.m_vendor = vendor;
    early = PrepareRun(argc, argv, command, context);
    return !early.has_value();
  };
  endings.TellBy([&command](int signal) { TellInterrupted(command, signal); });
  console::ConsoleOptions options;
  options.acceptTerms = command.acceptTerms;
  options.yes = command.yes;
  options.json = command.json;
  std::unique_ptr<platform::PersonTerminal> terminal;
  console::ConsoleBackend backend(options, AskingIo(command.json, terminal),
                                  {IDD_LICENSE_DIALOG, IDC_AGREEMENT_TEXT}, MainDialog());
  const LogWatch log;
  recording.TellBy([&backend](const std::string& path, const std::string& why, const char* word) {
    backend.TellAside(RecordingOffLine(path, why), RecordingOffEvent(path, word));
  });
  // The recording ends with the ending told, whoever tells it.
  backend.OnEnding([&recording](const console::Ending& ending) {
    recording.End(console::ReasonWord(ending.outcome), static_cast<int>(console::ExitStatusOf(ending)));
  });
  // From the terms to the end: the session's ending as far as it has come.
  endings.TellBy([&backend](int signal) { backend.EndBySignal(signal, EndingSignalWords(signal)); });
  AfxWinMain(argc, argv, backend);

  console::Ending ending = backend.SessionEnding();
  if (theApp.m_startupEnd) {
    ending = console::Ending{*theApp.m_startupEnd};
    ending.fields.emplace_back("message", theApp.m_startupMessage);
  }
  if (early) {
    // Told as it was before the dialogs were needed: no log named.
    ending = *early;
  } else if (console::ExitStatusOf(ending.outcome) != 0 && theApp.m_bErrLog) {
    ending.logPath = log.WrittenPath();
  }
  if (theApp.m_bErrLog && !early) {
    // A line lost during the run, when start-up found nothing wrong.
    ReportUnwritableErrorLog(argc > 0 ? argv[0] : nullptr, theApp.m_hLogModule, false, stderr);
    ending.logProblem = ErrLog_Problem();
  }
  endings.Finish([&] {
    backend.ReportEnding(ending);
    platform::TextStream(platform::StdStream::Out).flush();
    platform::TextStream(platform::StdStream::Err).flush();
  });
  recording.TellBy({});
  // A signal held while the scanner was written ends the program now that
  // its ending has been told. After a held Ctrl+C or Ctrl+Break the console
  // is still there: a console of its own waits, as after any other ending,
  // until the user has read how the write ended.
  if (const int held = backend.HeldSignalNumber()) {
    const platform::SignalKind kind = platform::KindOf(held);
    if (kind == platform::SignalKind::Interrupt || kind == platform::SignalKind::Break) {
      PauseBeforeOwnConsoleCloses();
    }
    platform::EndBySignal(held);
  }
  return console::ExitStatusOf(ending.outcome);
}

// A settings file that --version and --help cannot use, named on standard
// error: they answer all the same.
void NameRefusedSetting(const std::string& error) {
  Print(platform::StdStream::Err, "%s: %s\n", kProgram, console::TerminalText(error).c_str());
}

int Main(int argc, char** argv, SignalEnding& endings) {
  const CliCommand command = ParseCliCommand(argc, argv);
  switch (command.action) {
  case CliCommand::Action::Help: {
    PrintHelp();
    std::string error;
    if (!ResolveVendorSetting(std::nullopt, &error)) {
      NameRefusedSetting(error);
    }
    return 0;
  }
  case CliCommand::Action::History:
    return History(command, endings);
  case CliCommand::Action::Refuse:
    return RefuseCommandLine(command);
  case CliCommand::Action::Version:
  case CliCommand::Action::List:
  case CliCommand::Action::Run:
  case CliCommand::Action::Report:
    break;
  }
  // The vendor id in effect: --vendor-id, else /VendorId:, else the user's
  // and the machine's settings, else the build's. A malformed one ends here.
  // Two of them naming different ids are refused, never settled.
  std::optional<std::string> option;
  std::string error;
  const bool agreed = VendorIdAsked(command.vendorId, argc, argv, &option, &error);
  // The command line's own vendor id is checked at once, as every option is.
  const std::optional<VendorSetting> vendor =
      agreed && option ? ResolveVendorSetting(option, &error) : std::nullopt;
  if (!agreed || (option && !vendor)) {
    ErrLog_Printf(LogModuleOf(argc, argv), "InitInstance - vendor id refused: %s", error.c_str());
    CliCommand refused = command;
    refused.error = error;
    return RefuseCommandLine(refused);
  }
  if (command.action == CliCommand::Action::Run) {
    return Run(argc, argv, command, option, endings);
  }
  const std::optional<VendorSetting> setting = vendor ? vendor : ResolveVendorSetting(std::nullopt, &error);
  if (command.action == CliCommand::Action::Report) {
    return Report(argc, argv, command, setting, error, endings);
  }
  if (command.action == CliCommand::Action::Version) {
    // What a bug report asks for first: answered whatever the settings say.
    PrintVersion(setting, error);
    return 0;
  }
  if (!setting) {
    ErrLog_Printf(LogModuleOf(argc, argv), "InitInstance - vendor id refused: %s", error.c_str());
    return RefuseSetting(command, error);
  }
  return List(argc, argv, command, *setting, endings);
}

} // namespace

int main(int argc, char** argv) {
  platform::Utf8Argv args(argc, argv);
  // Whatever ends the program from outside, its ending is told first.
  SignalEnding endings;
  int status = Main(args.argc(), args.argv(), endings);
  // Output that could not be written (a full disk, a closed descriptor)
  // leaves a script with less than it was promised: never a success.
  if (status == 0 && !platform::TextStream(platform::StdStream::Out).flush()) {
    status = kExitOutputLost;
  }
  PauseBeforeOwnConsoleCloses();
  return status;
}
