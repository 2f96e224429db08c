#include "diag/errlog.h"

#include "diag/log_trim.h"
#include "diag/state.h"
#include "platform/app_files.h"
#include "platform/clock.h"
#include "platform/inert_text.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/own_file.h"
#include "platform/settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t kMaxPath = 260;        // longest module file name taken
constexpr std::size_t kLineBuffer = 256;     // formatted text / stamped line, NUL included
constexpr std::size_t kStampLength = 26;     // "[#yyyy/mm/dd hh:mm:ss.mmm]"
constexpr char kLineEnd[] = "\r\n";          // the file's line end on every system
constexpr char kAppFolder[] = "rv38-update"; // below the user's state and config folders

// The module's file name; empty when it has none, or only a cut one (which
// would put the files somewhere else).
std::string ModuleFile(platform::HMODULE module) {
  char name[kMaxPath + 1] = {};
  platform::SetLastError(platform::ERROR_SUCCESS);
  const platform::DWORD n = platform::GetModuleFileNameA(module, name, sizeof name);
  if (n == 0 || n > kMaxPath || platform::GetLastError() == platform::ERROR_INSUFFICIENT_BUFFER) {
    return {};
  }
  return std::string(name, n);
}

std::string SettingsPath(const std::string& moduleFile) {
  return platform::AppFilePath(moduleFile, ".ini", platform::AppFileKind::kConfig, kAppFolder);
}

std::string LogPath(const std::string& moduleFile) {
  return platform::AppFilePath(moduleFile, ".log", platform::AppFileKind::kState, kAppFolder);
}

// Where the module's lines go, worked out at its first line (the settings are
// read then, once); nullptr for a module without a file name. Called with the
// state's lock held.
const LogTarget* TargetOf(DiagState& state, platform::HMODULE module) {
  const std::string moduleFile = ModuleFile(module);
  if (moduleFile.empty()) {
    return nullptr;
  }
  for (const LogTarget& target : state.logTargets) {
    if (target.module == module && target.moduleFile == moduleFile) {
      return &target;
    }
  }
  LogTarget target;
  target.module = module;
  target.moduleFile = moduleFile;
  const std::string settings = SettingsPath(moduleFile);
  target.enabled =
      settings.empty() || platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, settings.c_str()) != 0;
  target.path = LogPath(moduleFile);
  state.logTargets.push_back(std::move(target));
  return &state.logTargets.back();
}

// Keeps the first reason why lines are lost. Called with the state's lock held.
void NoteProblem(DiagState& state, const std::string& problem) {
  if (state.logProblem.empty()) {
    state.logProblem = problem;
  }
}

constexpr char kNoPlace[] =
    "no folder for it: the program's folder cannot be written and there is no home folder";

// Why the log file could not be opened, as a person reads it.
std::string OpenProblem(const std::string& path, platform::DWORD error) {
  switch (error) {
  case platform::ERROR_ACCESS_DENIED:
    return path + ": permission denied";
  case platform::ERROR_FILE_NOT_FOUND:
  case platform::ERROR_PATH_NOT_FOUND:
    return path + ": its folder does not exist and cannot be made";
  case platform::ERROR_INVALID_PARAMETER:
    return path + ": not a regular file";
  default: {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(error));
    return path + ": cannot be opened (error " + code + ")";
  }
  }
}

// Drops the oldest lines of a file larger than the threshold. Only the file's
// last bytes are read, so a huge file costs no more than a 100 KB one.
void TrimIfLarge(platform::OwnFile& file) {
  const std::uint64_t size = file.size();
  // A log this user may write but not read gets its line all the same.
  if (size <= errlog::kTrimThreshold || !file.readable()) {
    return;
  }
  const std::uint64_t windowSize = size < errlog::kTrimWindow ? size : errlog::kTrimWindow;
  std::string tail(static_cast<std::size_t>(windowSize), '\0');
  if (file.ReadAt(size - windowSize, tail.data(), tail.size()) != static_cast<long>(tail.size())) {
    return; // it shrank meanwhile or cannot be read: the line is appended untrimmed
  }
  const std::uint64_t start = errlog::RetainedStart(size, tail);
  const auto skip = static_cast<std::size_t>(start - (size - windowSize));
  file.Replace(tail.data() + skip, tail.size() - skip);
}

} // namespace

std::string ErrLog_FilePathOf(const std::string& programFile) {
  const platform::LastErrorGuard keep;
  try {
    return programFile.empty() ? std::string() : LogPath(programFile);
  } catch (...) {
    return {};
  }
}

std::string ErrLog_SettingsPathOf(const std::string& programFile) {
  const platform::LastErrorGuard keep;
  try {
    return programFile.empty() ? std::string() : SettingsPath(programFile);
  } catch (...) {
    return {};
  }
}

std::string ErrLog_FilePath(platform::HMODULE module) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule) {
    return {};
  }
  try {
    const std::string moduleFile = ModuleFile(module);
    return moduleFile.empty() ? std::string() : LogPath(moduleFile);
  } catch (...) {
    return {};
  }
}

void ErrLog_PutLine(platform::HMODULE module, const char* line) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule || line == nullptr) {
    return;
  }
  try {
    DiagState& state = DiagSlot().Current();
    const std::lock_guard<std::mutex> lock(state.logLock);
    const LogTarget* target = TargetOf(state, module);
    if (target == nullptr || !target->enabled) {
      return;
    }
    if (target->path.empty()) {
      NoteProblem(state, kNoPlace);
      return;
    }
    platform::OwnFile file = platform::OwnFile::OpenForAppending(target->path);
    if (!file && file.NotFound() && platform::MakeAppFileFolder(target->path)) {
      file = platform::OwnFile::OpenForAppending(target->path); // the first line under the user's folder
    }
    if (!file) {
      NoteProblem(state, OpenProblem(target->path, file.openError()));
      return; // the line is lost
    }
    TrimIfLarge(file);
    if (!file.Append(line, std::strlen(line), kLineEnd, sizeof kLineEnd - 1)) {
      NoteProblem(state, target->path + ": the line could not be written");
    }
  } catch (...) {
    // The log never reports a failure; the line is lost.
  }
}

std::string ErrLog_CheckPlace(platform::HMODULE module) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule) {
    return {};
  }
  try {
    DiagState& state = DiagSlot().Current();
    const std::lock_guard<std::mutex> lock(state.logLock);
    const LogTarget* target = TargetOf(state, module);
    if (target == nullptr) {
      NoteProblem(state, "the program's own file name is unknown");
    } else if (!target->enabled) {
      return state.logProblem; // switched off: nothing to write
    } else if (target->path.empty()) {
      NoteProblem(state, kNoPlace);
    } else if (const platform::OwnFile file = platform::OwnFile::OpenForAppending(target->path, false);
               file) {
      // It can take a line.
    } else if (!file.NotFound()) {
      NoteProblem(state, OpenProblem(target->path, file.openError()));
    } else if (const platform::DWORD error = platform::AppFileFolderProblem(target->path); error != 0) {
      NoteProblem(state, OpenProblem(target->path, error));
    }
    return state.logProblem;
  } catch (...) {
    return {};
  }
}

std::string ErrLog_Problem() {
  DiagState& state = DiagSlot().Current();
  const std::lock_guard<std::mutex> lock(state.logLock);
  return state.logProblem;
}

bool ErrLog_TellProblemOnce() {
  DiagState& state = DiagSlot().Current();
  const std::lock_guard<std::mutex> lock(state.logLock);
  if (state.logProblem.empty() || state.logProblemTold) {
    return false;
  }
  state.logProblemTold = true;
  return true;
}

void ErrLog_PutStamped(platform::HMODULE module, const char* text) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule) {
    return;
  }
  platform::SYSTEMTIME t{};
  platform::GetLocalTime(&t);
  char line[kLineBuffer];
  const int stamp = std::snprintf(line, sizeof line, "[#%04d/%02d/%02d %02d:%02d:%02d.%03d]", t.wYear,
                                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  if (stamp > 0 && static_cast<std::size_t>(stamp) < sizeof line) {
    // The text fills what the stamp leaves (229 characters for a 26-character
    // stamp), one line with nothing in it that acts on a terminal showing the log.
    const std::string inert = platform::InertText(text ? text : "", platform::LineBreaks::kReplace);
    std::snprintf(line + stamp, sizeof line - static_cast<std::size_t>(stamp), "%s", inert.c_str());
  }
  static_assert(kLineBuffer - 1 - kStampLength == 229);
  ErrLog_PutLine(module, line);
}

void ErrLog_Printf(platform::HMODULE module, const char* format, ...) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule || format == nullptr) {
    return;
  }
  char text[kLineBuffer];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) {
    text[0] = '\0';
  }
  ErrLog_PutStamped(module, text);
}
