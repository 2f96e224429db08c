// rv38-update-headless: the whole tool without windows, playing the user for
// end-to-end runs. It agrees to the terms, presses the start button when the
// dialog offers it, confirms the warning, waits for the update to end and
// presses the exit button; then it prints what the dialogs showed, one event
// a line. Every argument goes to the tool as well (it ignores the ones below).
//
//   --decline          press "同意しない" instead
//   --no-start         exit without starting an update
//   --cancel-update    answer Cancel at the warning, then exit
//   --log-dir=DIR      the error log (/ErrLog) goes to DIR/rv38-update.log
#include "app/context.h"
#include "app/dialog_ids.h"
#include "app/downloader_app.h"
#include "app/downloader_dlg.h"
#include "app/session_recording.h"
#include "framework/headless/headless_backend.h"
#include "platform/module.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

CDownloaderApp theApp;

namespace {

struct Play {
  bool decline = false;
  bool start = true;
  bool cancelUpdate = false;
};

// Far longer than a whole update with both restarts.
constexpr std::chrono::minutes kUpdateLimit{15};

} // namespace

int main(int argc, char** argv) {
  Context context;
  Play play;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--decline") {
      play.decline = true;
    } else if (arg == "--no-start") {
      play.start = false;
    } else if (arg == "--cancel-update") {
      play.cancelUpdate = true;
    } else if (arg.rfind("--log-dir=", 0) == 0) {
      platform::MapModulePath(platform::InstanceHandle(), arg.substr(10) + "/rv38-update.exe");
    }
  }

  HeadlessBackend backend;
  backend.SetDefaultAnswer(play.cancelUpdate ? IDCANCEL : IDOK);
  backend.Drive(IDD_LICENSE_DIALOG, [&](HeadlessDialog& d) { d.Click(play.decline ? IDCANCEL : IDOK); });
  backend.Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    auto& dialog = static_cast<CDownloaderDlg&>(d.dialog());
    if (play.start && d.Enabled(IDC_START)) {
      d.Click(IDC_START);
      if (!d.RunUntil([&] { return !dialog.WorkerRunning(); }, kUpdateLimit)) {
        std::fputs(backend.Dump().c_str(), stdout);
        std::fputs("rv38-update-headless: the update did not end\n", stderr);
        std::fflush(stdout);
        std::_Exit(2); // the worker still uses the dialog: do not tear it down
      }
    }
    d.Click(IDC_EXIT);
  });

  SessionRecording recording("rv38-update");
  theApp.m_recording = &recording;
  const int status = AfxWinMain(argc, argv, backend);
  recording.End(status);
  theApp.m_recording = nullptr;
  std::fputs(backend.Dump().c_str(), stdout);
  return status;
}
