/*
 * Words two faults for the user, a runtime folder that cannot be used and an error log that cannot
 * be written, and prints each as a message on the caller's error stream. The folder fault is also
 * written to the error log and handed back as text. The log fault goes to the stream alone, and
 * the error log module decides whether it may still be told.
 */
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
  // Null and empty names take the fixed one. "/usr/bin/tool" becomes "tool", while a name that
  // ends in a slash is kept whole.
  const char* name = program != nullptr && *program != '\0' ? program : "rv38-update";
  if (const char* slash = std::strrchr(name, '/'); slash != nullptr && slash[1] != '\0') {
    name = slash + 1;
  }
  return name;
}

std::string RuntimeDirText(const platform::RuntimeDirFault& found) {
  using platform::DirFaultKind;
  namespace t = texts::console;
  const platform::DirFault& f = found.fault;
  std::string why;
  switch (f.kind) {
  case DirFaultKind::kCannotCreate:
    why = texts::Fill(t::kRuntimeDirCannotCreate, {f.fact});
    break;
  case DirFaultKind::kCannotExamine:
    why = texts::Fill(t::kRuntimeDirCannotExamine, {f.fact});
    break;
  case DirFaultKind::kSymbolicLink:
    why = t::kRuntimeDirSymbolicLink;
    break;
  case DirFaultKind::kNotFolder:
    why = t::kRuntimeDirNotFolder;
    break;
  case DirFaultKind::kOtherOwner:
    why = texts::Fill(t::kRuntimeDirOtherOwner, {f.fact, f.otherFact});
    break;
  case DirFaultKind::kOthersWrite:
    why = texts::Fill(t::kRuntimeDirOthersWrite, {f.fact});
    break;
  case DirFaultKind::kUnresolvable:
    why = texts::Fill(t::kRuntimeDirUnresolvable, {f.fact});
    break;
  case DirFaultKind::kNone:
    // Without a specific kind there is no text to fill, so the fault's own reason is shown.
    why = f.reason;
    break;
  }
  return texts::Fill(t::kRuntimeDirUnusable, {found.folder, why});
}

} // namespace

std::optional<std::string> ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule,
                                                    std::FILE* errors) {
  const std::optional<platform::RuntimeDirFault> found = platform::FindRuntimeDirFault({"mutex", "devices"});
  if (!found) {
    return std::nullopt;
  }
  // InertText runs on the filled text, so the folder name and the facts put into it pass through
  // as well; the caller gets this same form back.
  const std::string problem = platform::InertText(RuntimeDirText(*found));
  std::fprintf(errors, "%s: %s\n", ShortName(program), problem.c_str());
  std::fflush(errors);
  // The log keeps its lines in the system's words, for support.
  ErrLog_Printf(logModule, "InitInstance - runtime folder %s cannot be used: %s", found->folder.c_str(),
                found->fault.reason.c_str());
  return problem;
}

bool ReportUnwritableErrorLog(const char* program, platform::HMODULE logModule, bool check,
                              std::FILE* errors) {
  const std::string problem = check ? ErrLog_CheckPlace(logModule) : ErrLog_Problem();
  // The order matters: ErrLog_TellProblemOnce is asked only once a problem is known, so a call
  // that finds none does not reach it.
  if (problem.empty() || !ErrLog_TellProblemOnce()) {
    return false;
  }
  const std::string note =
      texts::Fill(texts::console::kErrorLogUnwritable, {ShortName(program), platform::InertText(problem)});
  std::fputs(note.c_str(), errors);
  std::fflush(errors);
  return true;
}
