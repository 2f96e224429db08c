#include "tests/update/support/update_fixture.h"

#include "app/dialogs.h"
#include "device/library.h"
#include "device/log_module.h"
#include "device/tqdv.h"
#include "framework/framework.h"
#include "platform/module.h"
#include "resources/resource_ids.h"
#include "transport/tqcommio.h"

#include <chrono>
#include <string_view>

namespace tq::test {

namespace {

constexpr MessageMapEntry kMessageMap[] = {
    ON_BN_CLICKED(IDC_START, &TestUpdateDialog::OnBnClickedStart),
};

} // namespace

TestUpdateDialog::TestUpdateDialog() : CUpdateDialog(dialogs::kDownloaderDialog) {}

TestUpdateDialog::~TestUpdateDialog() {
  JoinWorker();
}

BOOL TestUpdateDialog::OnInitDialog() {
  CUpdateDialog::OnInitDialog();
  m_hDevice = nullptr;
  m_bBusy = false;
  // The captions the application's dialog gives its two columns.
  SetDlgItemTextA(IDC_GROUP_BEFORE, "現在のバージョン");
  SetDlgItemTextA(IDC_GROUP_AFTER, "アップデートするバージョン");
  ShowTargetVersions(*this);
  openStatus_ = TqDv_OpenSingle(&m_hDevice);
  if (openStatus_ == TQDV_STS_SUCCESS) {
    infoStatus_ = TqDv_GetInfo(m_hDevice, &m_infoBefore);
    ShowCurrentVersions(m_infoBefore);
  }
  return TRUE;
}

void TestUpdateDialog::OnCancel() {
  if (!m_bBusy) {
    CUpdateDialog::OnCancel();
  }
}

BOOL TestUpdateDialog::DestroyWindow() {
  if (m_hDevice != nullptr) {
    TqDv_Close(m_hDevice);
    m_hDevice = nullptr;
  }
  return CUpdateDialog::DestroyWindow();
}

void TestUpdateDialog::OnBnClickedStart() {
  if (m_bBusy || worker_.joinable()) {
    return;
  }
  GetDlgItem(IDC_START)->EnableWindow(FALSE);
  GetDlgItem(IDC_EXIT)->EnableWindow(FALSE);
  worker_ = std::thread([this] {
    result_ = DownloadThread();
    done_ = true;
  });
}

void TestUpdateDialog::JoinWorker() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

void TestUpdateDialog::DoDataExchange(CDataExchange* pDX) {
  CUpdateDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

std::span<const MessageMapEntry> TestUpdateDialog::GetMessageMap() const {
  return kMessageMap;
}

void UpdateTest::SetUp() {
  RuntimeDirTest::SetUp();
  scope_ = std::make_unique<BackendScope>(ui_);
  platform::MapModulePath(TestUpdateDialog::kLogModule, dir_ / "rv38update.exe");
  TqCommIo_Initialize(TestUpdateDialog::kLogModule);
  TqDv_Initialize(TestUpdateDialog::kLogModule);
}

void UpdateTest::TearDown() {
  clock_.OnSleep({});
  TqDv_Terminate();
  TqDv_SetLogModule(platform::kNoModule);
  TqCommIo_Initialize(platform::kNoModule);
  platform::MapModulePath(TestUpdateDialog::kLogModule, "");
  scanner_.reset();
  scope_.reset();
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
    if (++sleepsAway_ >= comeBack_[restart_]) {
      sleepsAway_ = 0;
      ++restart_;
      scanner_->ComeBackNow();
    }
  });
}

RunOutcome UpdateTest::RunUpdate(int warningAnswer, const std::function<void(HeadlessDialog&)>& during) {
  RunOutcome out;
  TestUpdateDialog dlg;
  ui_.AnswerNext(warningAnswer);
  ui_.Drive(kTestDialogId, [&](HeadlessDialog& d) {
    EXPECT_TRUE(d.Click(IDC_START));
    const bool done = d.RunUntil([&] { return dlg.Done(); }, std::chrono::minutes(3));
    EXPECT_TRUE(done) << "the worker did not return";
    if (!done) {
      return;
    }
    out.result = dlg.Result();
    out.finalState = d.state();
    out.busyAfter = dlg.Busy();
    out.deviceAfter = dlg.Device() != nullptr;
    if (during) {
      during(d);
    }
    d.Key(DialogKey::Escape);
    EXPECT_TRUE(d.Ended());
  });
  dlg.DoModal();
  dlg.JoinWorker();
  return out;
}

std::vector<int> UpdateTest::ProgressChanges() const {
  std::vector<int> values;
  for (const UiChange& c : ui_.Changes(ChangeKind::Progress, IDC_PROGRESS)) {
    values.push_back(c.value);
  }
  return values;
}

std::vector<std::string> UpdateTest::StatusTexts() const {
  std::vector<std::string> texts;
  for (const UiChange& c : ui_.Changes(ChangeKind::Text, IDC_STATUS)) {
    texts.push_back(c.text);
  }
  return texts;
}

std::vector<std::string> UpdateTest::CommandsAfterInit() const {
  std::vector<std::string> all = scanner_->Commands();
  if (all.size() < kInquiries) {
    ADD_FAILURE() << "the dialog did not read the device information";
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
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return lines;
}

} // namespace tq::test
