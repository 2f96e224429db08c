/*
 * Keeps a pointer to the application object and takes the program through its virtual methods. The
 * constructor sets the pointer that AfxWinMain looks up, so the object must exist before that
 * call.
 */
#include "framework/cwinapp.h"

#include "framework/backend.h"
#include "platform/module.h"

namespace {
// The one application object, as the program has exactly one.
CWinApp* g_app = nullptr;
} // namespace

CWinApp::CWinApp() noexcept {
  g_app = this;
}

CWinApp::~CWinApp() {
  // An object that is no longer the registered one leaves the pointer alone.
  if (g_app == this) {
    g_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}

int CWinApp::Run() {
  return ExitInstance();
}

int CWinApp::ExitInstance() {
  return 0;
}

HICON CWinApp::LoadIcon(int id) const {
  if (!icons_) {
    return nullptr;
  }
  return LoadIconFromBytes(id, icons_(id));
}

CWinApp* AfxGetApp() noexcept {
  return g_app;
}

int AfxWinMain(int argc, char** argv, UiBackend& backend) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return -1;
  }
  // Comes before InitInstance, so the backend is already current for dialogs opened there.
  BackendScope scope(backend);
  app->m_hInstance = platform::InstanceHandle();
  app->m_argc = argc;
  app->m_argv = argv;
  if (!app->InitInstance()) {
    return app->ExitInstance();
  }
  return app->Run();
}
