// rv38-update-cli: the tool on a terminal. The same start-up, dialogs and
// update procedure as rv38-update, drawn by the console backend, which plays
// the user: it agrees to the terms (--accept-terms, else asks), confirms the
// update (--yes, else asks), presses the start button when the dialog offers
// it and the exit button once the run is over.
//
// Exit status: 0 updated (result 0) or nothing to update; 1 initialisation or
// update failed, or the confirmation was refused; 2 ended before the main
// dialog (second copy, sibling program running, terms declined).
#include "app/downloader_app.h"
#include "framework/console/console_backend.h"
#include "resources/resource_ids.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

CDownloaderApp theApp;

namespace {

// The main dialog's status lines that end a session well without a result.
constexpr char kNothingToDo[] =
    "アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。";
constexpr char kUpdated[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";

constexpr char kUsage[] =
    "Usage: rv38-update-cli [--accept-terms] [--yes] [--json] [/Sum] [/ErrLog]\n"
    "Updates the firmware of the attached RV-38T/LM on a terminal.\n"
    "  --accept-terms  accept the terms of use without showing them\n"
    "  --yes           answer OK to the confirmation before the update\n"
    "  --json          write the dialog's events as JSON lines on standard output\n"
    "  /Sum            show the firmware sums too\n"
    "  /ErrLog         write the error log beside the program\n"
    "Exit status: 0 updated or nothing to update, 1 failed or refused, 2 not started.\n";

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
  role.nothingToDoStatus = kNothingToDo;
  role.successStatus = kUpdated;
  return role;
}

} // namespace

int main(int argc, char** argv) {
  console::ConsoleOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--accept-terms") == 0) {
      options.acceptTerms = true;
    } else if (std::strcmp(arg, "--yes") == 0) {
      options.yes = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Everything else is the tool's: /Sum and /ErrLog, the rest ignored.
  }

  console::ConsoleIo io;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.in = &std::cin;
  io.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
  io.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;

  console::ConsoleBackend backend(options, io, {IDD_LICENSE_DIALOG, IDC_AGREEMENT_TEXT}, MainDialog());
  AfxWinMain(argc, argv, backend);
  std::cout.flush();
  return backend.ExitStatus();
}
