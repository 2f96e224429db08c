/*
 * Runs the main dialog: it examines the scanner when the window opens and offers Start only if the
 * checks pass and a firmware needs updating. OnInitDialog fills the fixed texts and calls
 * OpenScanner, whose early returns each leave their reason in m_initEnd. A click on Start begins a
 * detached thread, which runs the update through a DialogRunUser on the same m_device that
 * OpenScanner filled. m_bWorker covers that thread from the click to its last touch of the dialog,
 * m_bBusy the part the run itself reports as busy. DestroyWindow closes the connection and gives
 * up the claims.
 */
#include "app/downloader_dlg.h"
#include "app/program_name.h"
#include "app/support_save.h"

#include "app/dialog_items.h"
#include "app/dialog_run_user.h"
#include "app/dialogs.h"
#include "app/downloader_app.h"
#include "app/own_resources.h"
#include "app/scanner_choice.h"
#include "app/scanner_facts.h"
#include "app/status_box.h"
#include "app/status_line.h"
#include "app/version_columns.h"
#include "device/tqdv.h"
#include "diag/errlog.h"
#include "diag/messages.h"
#include "framework/backend.h"
#include "framework/message_box.h"
#include "framework/win_types.h"
#include "resources/resource_names.h"
#include "resources/texts.h"
#include "update/download_run.h"
#include "update/history_file.h"
#include "update/image_check.h"
#include "update/images.h"

#include <cstring>
#include <system_error>
#include <thread>

namespace {

// The model name field's first 10 bytes, terminator included.
constexpr char kModel[10] = "RV-38T/LM";

constexpr int kSumBoxes[] = {IDC_FW1_SUM_BEFORE, IDC_FW2_SUM_BEFORE, IDC_FW1_SUM_AFTER, IDC_FW2_SUM_AFTER};
// Blanked at set-up, as they stay empty unless the scanner answers and is of the right model.
constexpr int kCurrentBoxes[] = {IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW2_VERSION_BEFORE,
                                 IDC_FW2_SUM_BEFORE};

} // namespace

const MessageMapEntry CDownloaderDlg::kMessageMap[] = {
    ON_BN_CLICKED(IDC_START, &CDownloaderDlg::OnBnClickedStart),
    ON_BN_CLICKED(IDC_EXIT, &CDownloaderDlg::OnBnClickedExit),
};

CDownloaderDlg::CDownloaderDlg(const CDownloaderApp& app)
    : CDialog(dialogs::kDownloaderDialog),
      m_hIcon(LoadIconFromBytes(IDR_MAINFRAME, IconResourceBytes(IDR_MAINFRAME))), app_(app),
      history_(app.m_hLogModule) {}

CDownloaderDlg::~CDownloaderDlg() = default;

std::span<const MessageMapEntry> CDownloaderDlg::GetMessageMap() const {
  return kMessageMap;
}

platform::HMODULE CDownloaderDlg::LogModule() const {
  return app_.m_hLogModule;
}

// Runs on the worker thread. What the result says beyond its status is kept in m_runProblem and
// m_damagedImage, since the result itself is gone once the thread ends.
update::RunResult CDownloaderDlg::DownloadThread() {
  // Signals held and sleep inhibited while the run writes.
  DialogRunUser user(*this, m_progress, m_bBusy, LogModule(), true, &history_);
  const update::RunResult result = update::DownloadRun(user, m_device).Run();
  // Once a run is over nothing holds the scanner for it any more but its
  // connection; a refused warning leaves the way open to another start.
  if (result.outcome != tq::Outcome::Cancelled) {
    m_device.claim.Release();
  }
  if (result.outcome == tq::Outcome::OtherScanner) {
    char path[kTqDvDevicePathSize] = {};
    TqDv_GetDevicePath(m_device.connection, path, sizeof path);
    m_runProblem = OtherScannerFound(path, m_device.infoAfter);
  }
  // Tested apart from the outcome, so it can hold along with the case above; its text then
  // replaces the other scanner's.
  if (result.identityUnchecked) {
    char path[kTqDvDevicePathSize] = {};
    TqDv_GetDevicePath(m_device.connection, path, sizeof path);
    m_runProblem =
        IdentityUnchecked(path, update::FateWord(result.fates[0]), update::FateWord(result.fates[1]));
  }
  if (result.outcome == tq::Outcome::DamagedImage) {
    m_damagedImage = result.image;
  }
  return result;
}

void CDownloaderDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

void CDownloaderDlg::OnSysCommand(UINT id) {
  if (id == IDM_SAVE_REPORT) {
    SaveSupportBundle(*this, app_.m_vendor, OwnProgramName().c_str());
  }
}

// Returns TRUE only when an update is on offer, which is the one path on which OpenScanner returns
// TRUE.
BOOL CDownloaderDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bBusy = false;
  SetUpControls();
  return OpenScanner();
}

void CDownloaderDlg::SetUpControls() {
  SetIcon(m_hIcon, ICON_BIG);
  SetIcon(m_hIcon, ICON_SMALL);
  SetWindowTextA(texts::kToolCaption);
  // The support bundle, from the window's menu, whatever the dialog is doing:
  // it only reads files.
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, IDM_SAVE_REPORT, texts::report::kMenuItem);
  }
  if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_INFO_ICON))) {
    icon->SetIcon(LoadIcon(nullptr, IDI_INFORMATION));
  }
  SetDlgItemTextA(IDC_INSTRUCTIONS, texts::dialog::kInstructions);
  SetDlgItemTextA(IDC_GROUP_BEFORE, texts::dialog::kCurrentVersion);
  SetDlgItemTextA(IDC_GROUP_AFTER, texts::dialog::kVersionToInstall);

  // The sums are filled either way; /Sum only shows them.
  for (int id : kSumBoxes) {
    if (CWnd* box = GetDlgItem(id)) {
      box->ShowWindow(app_.m_bSum ? SW_SHOW : SW_HIDE);
    }
  }

  for (int id : kCurrentBoxes) {
    SetDlgItemTextA(id, "");
  }
  ShowTargetVersions(*this);

  // Start stays disabled until OpenScanner has passed its last check, so each early return there
  // can simply leave it alone.
  EnableItem(*this, IDC_START, FALSE);
}

// Settles which scanner to open. An empty path with a true result means that none was chosen and
// the first will do; false means /Device: named none or several, and the user has been told. A
// choice made before the dialog wins over the switch.
bool CDownloaderDlg::ResolveDeviceSwitch(std::string& path) {
  path = app_.m_devicePath;
  if (app_.m_bDeviceChosen || !app_.m_deviceAsked) {
    return true;
  }
  const std::string& asked = *app_.m_deviceAsked;
  const ScannerChoice choice = ChooseScanner(asked, false);
  if (choice.kind == ScannerChoice::Kind::kChosen) {
    path = choice.path;
    return true;
  }
  const bool several = choice.kind == ScannerChoice::Kind::kAmbiguous;
  const std::string text =
      texts::Fill(several ? texts::dialog::kDeviceAmbiguous : texts::dialog::kDeviceNotFound, {asked});
  ErrLog_Printf(LogModule(), "OnInitDialog - /Device:%s names %s", asked.c_str(),
                several ? "several" : "none");
  MessageBoxA(this, text.c_str(), texts::kToolCaption, MB_ICONERROR);
  ShowStatusLine(*this, tq::StatusMeaning::Plain, text.c_str());
  m_initEnd = InitEnd::OpenFailed;
  // An ambiguous name ends with the same status as an unknown one, since no scanner was opened in
  // either case; only the text and the log line differ.
  m_initStatus = TQIO_STS_NONE_DEVICE;
  return false;
}

void CDownloaderDlg::ShowScanner(const std::string& path, const TQ_DV_INFO* info) {
  const tq::ScannerFacts facts = ScannerFactsOf(path, info);
  auto trimmed = [](std::string text) {
    // For "AB  " the last non-blank is at 1 and the erase starts at 2. For a field of blanks only,
    // find_last_not_of gives npos, which wraps to 0 when 1 is added, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string text = facts.answers
                         ? texts::Fill(texts::dialog::kScanner,
                                       {trimmed(facts.answers->model), trimmed(facts.answers->serial), path})
                         : texts::Fill(texts::dialog::kScannerAt, {path});
  if (const std::size_t others = OtherScannersAttached(path); others > 0) {
    text += "\n" + texts::Fill(texts::dialog::kOthersAttached, {std::to_string(others)});
  }
  SetDlgItemTextA(IDC_SCANNER, text.c_str());
}

// The order matters: the port is claimed once its path is known, the serial number only after
// TqDv_GetInfo has delivered it, and the model is checked before any version is shown or compared.
// Start is enabled last.
BOOL CDownloaderDlg::OpenScanner() {
  std::string chosen;
  if (!ResolveDeviceSwitch(chosen)) {
    return FALSE;
  }
  // A scanner chosen (--device, /Device:) is the only one opened.
  TqStatus status = chosen.empty() ? TqDv_OpenSingle(m_device.connection)
                                   : TqDv_OpenSingleAt(m_device.connection, chosen.c_str());
  if (IsFailure(ShowStatusMessage(status, this))) {
    ErrLog_Printf(LogModule(), "OnInitDialog - TqDv_OpenSingle:0x%08x", status);
    // What the status's box cannot say: a scanner of another vendor id, a
    // node without access, an interface held elsewhere. A scanner that is
    // there is not called "not connected".
    m_openProblem = DescribeOpenFailure(status);
    const char* line = texts::dialog::kNotConnected;
    if (m_openProblem.kind == ScannerProblem::Kind::kNoAccess) {
      line = texts::dialog::kNoAccess;
    } else if (m_openProblem.kind == ScannerProblem::Kind::kClaimed) {
      line = texts::dialog::kHeldElsewhere;
    } else if (m_openProblem.kind == ScannerProblem::Kind::kBeingUpdated) {
      line = texts::dialog::kBeingUpdated;
    }
    ShowStatusLine(*this, tq::StatusMeaning::Plain, line);
    m_initEnd = InitEnd::OpenFailed;
    m_initStatus = status;
    // Set only when there is more to say than the status's own box said, so the second box does
    // not come up for nothing.
    if (m_openProblem) {
      ErrLog_Printf(LogModule(), "OnInitDialog - %s", m_openProblem.LogLine().c_str());
      MessageBoxA(this, m_openProblem.text.c_str(), texts::kToolCaption, MB_ICONINFORMATION);
    }
    return FALSE;
  }
  char devicePath[kTqDvDevicePathSize] = {};
  TqDv_GetDevicePath(m_device.connection, devicePath, sizeof devicePath);
  // The history learns of the scanner before anything is read from it, so that the failures below
  // have a session to end. An open that failed returned earlier and ends none.
  history_.ScannerOpened(devicePath);
  // From here to the session's end no other copy of the tool opens it.
  m_device.claim.HoldPort(devicePath);

  status = FilterResponseStatus(TqDv_GetInfo(m_device.connection, &m_device.infoBefore));
  if (IsFailure(ShowStatusMessage(status, this))) {
    ShowScanner(devicePath, nullptr);
    ErrLog_Printf(LogModule(), "CounterRefresh - TqDv_GetInfo:0x%08x", status);
    ShowStatusLine(*this, tq::StatusMeaning::Plain, texts::dialog::kInfoFailed);
    m_initEnd = InitEnd::InfoFailed;
    m_initStatus = status;
    history_.Ended(tq::Outcome::Failed, status);
    return FALSE;
  }
  if (!HoldSerialNumber(devicePath)) {
    return FALSE;
  }
  history_.ScannerRead(m_device.infoBefore);
  ShowScanner(devicePath, &m_device.infoBefore);
  Tell(*this, tq::ScannerRead{tq::ScannerMoment::Before, ScannerFactsOf(devicePath, &m_device.infoBefore)});

  // The comparison takes in the terminator as the tenth byte, so a longer name that merely begins
  // with RV-38T/LM is refused too.
  if (std::memcmp(m_device.infoBefore.szModelName, kModel, sizeof kModel) != 0) {
    MessageBoxA(this, texts::dialog::kOtherModel, texts::kToolCaption, MB_ICONERROR);
    ShowStatusLine(*this, tq::StatusMeaning::Plain, texts::dialog::kOtherModel);
    m_initEnd = InitEnd::OtherModel;
    history_.Ended(tq::Outcome::WrongModel, std::nullopt);
    return FALSE;
  }

  ShowCurrentVersions(*this, m_device.infoBefore);

  if (!ImagesWhole()) {
    return FALSE;
  }
  // One outdated firmware is enough to offer the update.
  if (FirmwareNeedsUpdate(m_device.infoBefore, 1) || FirmwareNeedsUpdate(m_device.infoBefore, 2)) {
    TellEarlierWrite();
    ShowStatusLine(*this, tq::StatusMeaning::Ready, texts::dialog::kReady);
    EnableItem(*this, IDC_START, TRUE);
    // The history is not ended here, unlike on the other ways out after the scanner was opened:
    // the run does that through DialogRunUser::WriteEnded.
    m_initEnd = InitEnd::Ready;
    return TRUE;
  }
  ShowStatusLine(*this, tq::StatusMeaning::NothingToDo, texts::dialog::kNothingToDo);
  m_initEnd = InitEnd::NothingToDo;
  history_.Ended(tq::Outcome::NothingToDo, 0);
  return FALSE;
}

void CDownloaderDlg::TellEarlierWrite() {
  const TQ_DV_INFO& info = m_device.infoBefore;
  // The length is bounded because the serial may fill its field and leave no terminator.
  const std::string serial(info.szSerialNo, strnlen(info.szSerialNo, sizeof info.szSerialNo));
  const std::optional<update::HistoryEntry> earlier = update::UnfinishedWrite(update::HistoryPath(), serial);
  if (!earlier) {
    return;
  }
  // "2024-05-06T07:08:09+09:00" as "2024-05-06 07:08:09", the local time it was.
  std::string when = earlier->time.substr(0, 19);
  // The size is tested first because a recorded time may be shorter than 11 characters; one
  // without the T is shown as it stands.
  if (when.size() > 10 && when[10] == 'T') {
    when[10] = ' ';
  }
  // Trailing blanks are dropped only for display and the log; the lookup above used the serial as
  // the scanner gave it.
  std::string shownSerial = serial;
  shownSerial.erase(shownSerial.find_last_not_of(' ') + 1);
  const char* what = earlier->outcome == update::kInterrupted ? texts::dialog::kEarlierInterrupted
                                                              : texts::dialog::kEarlierFailed;
  const std::string text = texts::Fill(texts::dialog::kEarlierWrite, {shownSerial, when, what});
  ErrLog_Printf(LogModule(), "OnInitDialog - the newest write of serial %s (%s) ended %s",
                shownSerial.c_str(), earlier->time.c_str(), earlier->outcome.c_str());
  Tell(*this, tq::EarlierWrite{shownSerial, earlier->time, earlier->outcome, text});
  // A backend that presents the news itself has had it from Tell, and a box would say it twice.
  if (!BackendTellsNewsItself()) {
    MessageBoxA(this, text.c_str(), texts::kToolCaption, MB_ICONWARNING);
  }
}

bool CDownloaderDlg::ImagesWhole() {
  // A damaged copy of the tool offers no update, whatever the scanner
  // carries: what it would send is not what it was built with.
  for (const int n : {1, 2}) {
    const update::ImageVerdict verdict = update::CheckCarriedImage(n);
    // The first damaged image ends the check, so m_damagedImage is 1 when both are damaged.
    if (verdict.whole()) {
      continue;
    }
    ErrLog_Printf(LogModule(), "OnInitDialog - firmware %d image damaged (%s)", n,
                  update::DescribeVerdict(verdict).c_str());
    MessageBoxA(this, update::DamagedImageText(n).c_str(), texts::kToolCaption, MB_ICONERROR);
    ShowStatusLine(*this, tq::StatusMeaning::Plain, texts::image::kDamagedLine);
    m_initEnd = InitEnd::DamagedImage;
    m_damagedImage = n;
    history_.Ended(tq::Outcome::DamagedImage, std::nullopt);
    return false;
  }
  return true;
}

bool CDownloaderDlg::HoldSerialNumber(const char* devicePath) {
  const TQ_DV_INFO& info = m_device.infoBefore;
  const std::string serial(info.szSerialNo, strnlen(info.szSerialNo, sizeof info.szSerialNo));
  // Only Busy refuses the scanner; with any other lock state the session goes on.
  if (m_device.claim.HoldSerial(serial) != platform::LockState::Busy) {
    return true;
  }
  // The same scanner, reached at another place by another copy that is
  // updating it: nothing more goes to it.
  m_device.connection = TqDvConnection();
  // The claim goes after the connection, so that the port is not free to claim while this copy
  // still has it open.
  m_device.claim.Release();
  const TqStatus status = TQIO_STS_USED_DEVICE;
  ShowStatusMessage(status, this);
  m_openProblem = BeingUpdated(devicePath);
  ErrLog_Printf(LogModule(), "OnInitDialog - %s", m_openProblem.LogLine().c_str());
  ShowStatusLine(*this, tq::StatusMeaning::Plain, texts::dialog::kBeingUpdated);
  m_initEnd = InitEnd::OpenFailed;
  m_initStatus = status;
  history_.Ended(tq::Outcome::ScannerInUse, status);
  MessageBoxA(this, m_openProblem.text.c_str(), texts::kToolCaption, MB_ICONINFORMATION);
  return false;
}

platform::DWORD CDownloaderDlg::DownloadThreadProc(void* param) {
  auto* dialog = static_cast<CDownloaderDlg*>(param);
  const update::RunResult result = dialog->DownloadThread();
  // Front ends that report the run's outcome (the console) learn it here.
  NotifyWorkerEnded(*dialog, result.status, result.outcome);
  // The last touch of the dialog: from here on it may end and go away.
  dialog->m_bWorker = false;
  // The result is this thread's own copy, so reading it after m_bWorker is cleared does not touch
  // the dialog.
  return result.status;
}

void CDownloaderDlg::OnBnClickedStart() {
  // The exchange tests and sets the flag in one step, so of two starts only one gets through.
  // While m_bBusy is set the exchange is not reached and the flag stays as it was.
  if (m_bBusy || m_bWorker.exchange(true)) {
    return;
  }
  // Until the worker has taken over the buttons, neither a second start nor
  // the exit button may get through.
  EnableItem(*this, IDC_START, FALSE);
  EnableItem(*this, IDC_EXIT, FALSE);
  try {
    // Nothing joins the detached thread, so m_bWorker is the sign that it still uses the dialog.
    // The constructor throws std::system_error when no thread can be started, and the handler must
    // then undo the flag and both buttons.
    std::thread(&CDownloaderDlg::DownloadThreadProc, this).detach();
  } catch (const std::system_error&) {
    // Not reported; the dialog goes back to where it was.
    m_bWorker = false;
    EnableItem(*this, IDC_START, TRUE);
    EnableItem(*this, IDC_EXIT, TRUE);
  }
}

void CDownloaderDlg::OnBnClickedExit() {
  if (MayEnd()) {
    // The base class is called by name because this class's own OnOK does nothing.
    CDialog::OnOK();
  }
}

void CDownloaderDlg::OnOK() {
  // Enter never ends the dialog.
}

void CDownloaderDlg::OnCancel() {
  if (MayEnd()) {
    CDialog::OnCancel();
  }
}

std::string CDownloaderDlg::AccessibleName(int id) const {
  if (id == IDC_PROGRESS) {
    return texts::access::kProgress;
  }
  if (id == IDC_INFO_ICON) {
    return texts::dialog::kInformation;
  }
  // Every other id is left to VersionBoxName.
  return VersionBoxName(*this, id);
}

BOOL CDownloaderDlg::DestroyWindow() {
  // The history is told first, while the connection and the claims are still held; the connection
  // then closes before the claims are released, and the window goes last.
  history_.Leaving();
  // The scanner is free as soon as the window goes.
  m_device.connection = TqDvConnection();
  m_device.claim.Release();
  return CDialog::DestroyWindow();
}
