/*
 * Takes a CWinApp subclass through AfxWinMain on a headless backend and checks the life of a
 * program: InitInstance sees the command line and shows a modal dialog, and ExitInstance supplies
 * the status. The dialog is answered by a driver registered beforehand, or cancelled when there is
 * none. The remaining cases check icon lookup and the argument check of InitCommonControlsEx.
 */
#include "framework/cwinapp.h"
#include "framework/headless/headless_backend.h"
#include "platform/module.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SampleApp : public CWinApp {
public:
  BOOL initResult = FALSE;
  int exitCode = 3;
  std::vector<std::string> args;
  INT_PTR agreement = 0;

  BOOL InitInstance() override {
    CWinApp::InitInstance();
    for (int i = 0; i < m_argc; ++i) {
      args.emplace_back(m_argv[i]);
    }
    sample::AgreementDlg dlg;
    // The dialog is a local, so m_pMainWnd may point at it only around DoModal and is cleared
    // before dlg goes out of scope.
    m_pMainWnd = &dlg;
    agreement = dlg.DoModal();
    m_pMainWnd = nullptr;
    return initResult;
  }
  int ExitInstance() override { return exitCode; }
};

class WinAppTest : public tq::test::RuntimeDirTest {};

TEST_F(WinAppTest, RunsInitInstanceWithTheCommandLineAndTheBackend) {
  SampleApp app;
  ASSERT_EQ(AfxGetApp(), &app);
  HeadlessBackend ui;
  // Registered before AfxWinMain, because DoModal runs inside that call and leaves the test no
  // chance to click.
  ui.Drive(sample::kAgreementTemplate.id, [](HeadlessDialog& d) { d.Click(IDOK); });
  std::string a0 = "rv", a1 = "/Sum", a2 = "x";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  EXPECT_EQ(AfxWinMain(3, argv, ui), 3); // InitInstance FALSE: ExitInstance's status
  EXPECT_EQ(app.args, (std::vector<std::string>{"rv", "/Sum", "x"}));
  EXPECT_EQ(app.m_hInstance, platform::InstanceHandle());
  EXPECT_EQ(app.agreement, IDOK);
  EXPECT_EQ(CurrentBackend(), nullptr); // only while the program runs
}

TEST_F(WinAppTest, TrueFromInitInstanceRunsThenExits) {
  SampleApp app;
  app.initResult = TRUE;
  app.exitCode = 0;
  HeadlessBackend ui;
  char name[] = "rv";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(AfxWinMain(1, argv, ui), 0);
  EXPECT_EQ(app.agreement, IDCANCEL); // no driver: the dialog got Esc
}

TEST_F(WinAppTest, IconsComeFromTheApplicationsLookup) {
  SampleApp app;
  EXPECT_EQ(app.LoadIcon(128), nullptr); // no lookup yet
  static const std::uint8_t kIco[] = {0, 0, 1, 0, 1, 0};
  app.SetIconResources([](int id) {
    // Only 128 has bytes; another id yields an empty span, which LoadIcon must turn into null, as
    // for 129 below.
    return id == 128 ? std::span<const std::uint8_t>(kIco) : std::span<const std::uint8_t>();
  });
  HICON icon = app.LoadIcon(128);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->source, IconImage::Source::Resource);
  EXPECT_EQ(icon->id, 128);
  EXPECT_EQ(icon->bytes.size(), sizeof kIco);
  EXPECT_EQ(app.LoadIcon(129), nullptr);
}

TEST_F(WinAppTest, CommonControlsCheckTheirArgument) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&init));
  // The structure holds two 32-bit fields, so its true size is 8 and a dwSize of 4 must be
  // refused.
  init.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&init));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

} // namespace
