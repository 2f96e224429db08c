#include "diag/errlog.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t kMaxPath = 260;    // longest module file name taken
constexpr long kTrimThreshold = 102400;  // a larger file is trimmed first
constexpr long kRetainedTail = 81920;    // pieces ending this close to the end stay
constexpr std::size_t kReadUnit = 255;   // longest piece read at once
constexpr std::size_t kLineBuffer = 256; // formatted text / stamped line, NUL included
constexpr std::size_t kStampLength = 26; // "[#yyyy/mm/dd hh:mm:ss.mmm]"
constexpr char kLineEnd[] = "\r\n";      // the file's line end on every system

// Two threads write; one line (the trim included) is written at a time.
std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}

struct LogPaths {
  std::string settings;
  std::string log;
};

// Splits the module's file name into folder and base name and builds the
// settings and log file names beside it. False when the module has no usable
// file name.
bool PathsFor(platform::HMODULE module, LogPaths* out) {
  char name[kMaxPath + 1] = {};
  platform::SetLastError(platform::ERROR_SUCCESS);
  const platform::DWORD n = platform::GetModuleFileNameA(module, name, sizeof name);
  // A cut name would put the files somewhere else: write nothing instead.
  if (n == 0 || n > kMaxPath || platform::GetLastError() == platform::ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  const std::string full(name, n);
  const std::size_t slash = full.rfind('/');
  const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = full.rfind('.');
  if (dot == std::string::npos || dot < fileStart) {
    dot = full.size();
  }
  const std::string stem = full.substr(0, dot);
  out->settings = stem + ".ini";
  out->log = stem + ".log";
  return true;
}

// Reads one piece: up to and including the next LF, at most kReadUnit bytes.
// Returns false at the end of the file (or on a read error) with nothing read.
bool ReadPiece(std::FILE* f, std::string* piece) {
  piece->clear();
  while (piece->size() < kReadUnit) {
    const int c = std::fgetc(f);
    if (c == EOF) {
      break;
    }
    piece->push_back(static_cast<char>(c));
    if (c == '\n') {
      break;
    }
  }
  return !piece->empty();
}

// Drops the oldest lines of a file larger than the threshold, keeping the
// pieces that end within the retained tail of the old end.
void TrimIfLarge(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    size = std::ftell(f);
  }
  if (size <= kTrimThreshold || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return;
  }
  std::string retained;
  retained.reserve(static_cast<std::size_t>(kRetainedTail) + kReadUnit + 1);
  std::string piece;
  piece.reserve(kReadUnit);
  while (ReadPiece(f, &piece)) {
    const long position = std::ftell(f);
    if (position < 0) {
      break;
    }
    if (size - position < kRetainedTail) {
      retained += piece;
    }
  }
  std::fclose(f);
  std::FILE* w = std::fopen(path.c_str(), "wb");
  if (w == nullptr) {
    return; // keeps its old contents; the line is appended to them
  }
  std::fwrite(retained.data(), 1, retained.size(), w);
  std::fclose(w);
}

void AppendLine(const std::string& path, const char* line) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    return; // the line is lost
  }
  std::fwrite(line, 1, std::strlen(line), f);
  std::fwrite(kLineEnd, 1, sizeof kLineEnd - 1, f);
  std::fclose(f);
}

} // namespace

void ErrLog_PutLine(platform::HMODULE module, const char* line) {
  const platform::LastErrorGuard keep;
  if (module == platform::kNoModule || line == nullptr) {
    return;
  }
  try {
    LogPaths paths;
    if (!PathsFor(module, &paths)) {
      return;
    }
    if (platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, paths.settings.c_str()) == 0) {
      return;
    }
    const std::lock_guard<std::mutex> lock(WriteLock());
    TrimIfLarge(paths.log);
    AppendLine(paths.log, line);
  } catch (...) {
    // The log never reports a failure; the line is lost.
  }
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
    // The text fills what the stamp leaves (229 characters for a 26-character stamp).
    std::snprintf(line + stamp, sizeof line - static_cast<std::size_t>(stamp), "%s", text ? text : "");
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
