// rv38-update: the tool with real windows.
#include "app/context.h"
#include "app/downloader_app.h"
#include "app/own_resources.h"
#include "app/session_recording.h"
#include "app/version_text.h"
#include "framework/message_box.h"
#include "framework/qt/qt_backend.h"
#include "resources/resource_names.h"
#include "resources/texts.h"

#include <cstdio>
#include <string_view>

CDownloaderApp theApp;

namespace {

constexpr char kProgram[] = "rv38-update";

enum class Asked { Nothing, Help, Version };

// --help and --version, answered before anything needs a window system;
// every other argument is start-up's (which ignores those it does not know).
Asked AskedFor(int argc, char** argv) {
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      return Asked::Help;
    }
    if (argument == "--version" || argument == "-V") {
      return Asked::Version;
    }
  }
  return Asked::Nothing;
}

} // namespace

int main(int argc, char** argv) {
  switch (AskedFor(argc, argv)) {
  case Asked::Help:
    std::fputs(texts::windowed::kUsage, stdout);
    std::fputs(texts::windowed::kHelp, stdout);
    return 0;
  case Asked::Version:
    std::fputs(VersionText(kProgram).c_str(), stdout);
    return 0;
  case Asked::Nothing:
    break;
  }

  Context context;
  // Without a window system this ends the program with status 1 and a line
  // that says so.
  QtBackend backend(argc, argv);
  backend.Identify(kProgram, LoadIconFromBytes(IDR_MAINFRAME, IconResourceBytes(IDR_MAINFRAME)));
  if (!QtBackend::CanShowJapanese()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, texts::windowed::kNoJapaneseFont);
    backend.Show(nullptr, texts::windowed::kNoJapaneseFont, texts::windowed::kFontCaption, MB_ICONERROR);
    return 1;
  }
  SessionRecording recording(kProgram);
  theApp.m_recording = &recording;
  const int status = AfxWinMain(argc, argv, backend);
  recording.End(status);
  theApp.m_recording = nullptr;
  return status;
}
