// rv38-update.exe: the tool with real Win32 dialogs.
#include "app/context.h"
#include "app/downloader_app.h"
#include "app/session_recording.h"
#include "framework/win32/win32_backend.h"
#include "platform/command_line.h"

CDownloaderApp theApp;

// Built with -mwindows: the runtime's WinMain calls main; the arguments are
// taken from the UTF-16 command line so that any path survives.
int main(int argc, char** argv) {
  platform::Utf8Argv args(argc, argv);
  Context context;
  Win32Backend backend;
  SessionRecording recording("rv38-update");
  theApp.m_recording = &recording;
  const int status = AfxWinMain(args.argc(), args.argv(), backend);
  recording.End(status);
  theApp.m_recording = nullptr;
  return status;
}
