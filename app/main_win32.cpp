// rv38-update.exe: the tool with real Win32 dialogs.
#include "app/context.h"
#include "app/downloader_app.h"
#include "framework/win32/native_dialog.h"
#include "framework/win32/win32_backend.h"

#include <string>
#include <vector>

CDownloaderApp theApp;

// Built with -mwindows: the runtime's WinMain calls main; the arguments are
// taken from the UTF-16 command line so that any path survives.
int main() {
  std::vector<std::string> args = win32ui::CommandLineArguments();
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  Context context;
  Win32Backend backend;
  return AfxWinMain(static_cast<int>(args.size()), argv.data(), backend);
}
