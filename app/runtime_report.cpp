#include "app/runtime_report.h"

#include "diag/errlog.h"
#include "platform/inert_text.h"
#include "platform/runtime_dir.h"
#include "resources/texts.h"

#include <cstring>
#include <string>

namespace {

// The program's name as its messages begin.
const char* ShortName(const char* program) {
  const char* name = program != nullptr && *program != '\0' ? program : "rv38-update";
  if (const char* slash = std::strrchr(name, '/'); slash != nullptr && slash[1] != '\0') {
    name = slash + 1;
  }
  return name;
}

} // namespace

std::optional<std::string> ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule,
                                                    std::FILE* errors) {
  auto problem = platform::RuntimeDirProblem({"mutex", "devices"});
  if (!problem) {
    return std::nullopt;
  }
  std::fprintf(errors, "%s: %s\n", ShortName(program), problem->c_str());
  std::fflush(errors);
  ErrLog_Printf(logModule, "InitInstance - %s", problem->c_str());
  return problem;
}

bool ReportUnwritableErrorLog(const char* program, platform::HMODULE logModule, bool check,
                              std::FILE* errors) {
  const std::string problem = check ? ErrLog_CheckPlace(logModule) : ErrLog_Problem();
  if (problem.empty() || !ErrLog_TellProblemOnce()) {
    return false;
  }
  const std::string note =
      texts::Fill(texts::console::kErrorLogUnwritable, {ShortName(program), platform::InertText(problem)});
  std::fputs(note.c_str(), errors);
  std::fflush(errors);
  return true;
}
