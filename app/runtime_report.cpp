#include "app/runtime_report.h"

#include "diag/errlog.h"
#include "platform/runtime_dir.h"

#include <cstring>

bool ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule, std::FILE* errors) {
  const auto problem = platform::RuntimeDirProblem({"mutex", "devices"});
  if (!problem) {
    return false;
  }
  const char* name = program != nullptr && *program != '\0' ? program : "rv38-update";
  if (const char* slash = std::strrchr(name, '/'); slash != nullptr && slash[1] != '\0') {
    name = slash + 1;
  }
  std::fprintf(errors, "%s: %s\n", name, problem->c_str());
  std::fflush(errors);
  ErrLog_Printf(logModule, "InitInstance - %s", problem->c_str());
  return true;
}
