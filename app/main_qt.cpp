// rv38-update: the tool with real windows.
#include "app/context.h"
#include "app/downloader_app.h"
#include "framework/qt/qt_backend.h"

CDownloaderApp theApp;

int main(int argc, char** argv) {
  Context context;
  QtBackend backend(argc, argv);
  return AfxWinMain(argc, argv, backend);
}
