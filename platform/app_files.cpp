/*
 * Picks the place for a program's own files by testing whether the program's folder can be
 * written, and falls back to a per-user folder. AppFilePath and UserAppFilePath only work out
 * names, with an empty string for no usable place. AppFileFolderProblem is the step that makes the
 * folder, so it belongs before the file is first created.
 */
#include "platform/app_files.h"

#include "platform/app_files_checks.h"
#include "platform/last_error.h"
#include "platform/path_separator.h"

namespace platform {

std::string AppFilePath(std::string_view programPath, std::string_view extension, AppFileKind kind,
                        std::string_view appFolder) {
  const std::size_t slash = programPath.find_last_of(kPathSeparators);
  const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = programPath.rfind('.');
  // A dot before the file name belongs to a folder: /opt/t.d/tool has no extension, so dot moves
  // to the end and the stem is "tool".
  if (dot == std::string_view::npos || dot < fileStart) {
    dot = programPath.size();
  }
  const std::string_view stem = programPath.substr(fileStart, dot - fileStart);
  // Empty for a path ending in a separator, and for a name such as ".exe" whose only dot comes
  // first.
  if (stem.empty()) {
    return {};
  }
  // With its separator, so that a root ("/", "C:\") stays one.
  const std::string folder =
      slash == std::string_view::npos ? std::string(".") : std::string(programPath.substr(0, slash + 1));
  if (CanWriteFolder(folder)) {
    std::string path(programPath.substr(0, dot));
    path += extension;
    return path;
  }
  std::string name(stem);
  name += extension;
  return UserAppFilePath(name, kind, appFolder);
}

std::string UserAppFilePath(std::string_view name, AppFileKind kind, std::string_view appFolder) {
  std::string path = UserBaseFolder(kind);
  if (path.empty()) {
    return {};
  }
  path += kDirSeparator;
  path += appFolder;
  path += kDirSeparator;
  path += name;
  return path;
}

DWORD AppFileFolderProblem(const std::string& filePath) {
  // Comes before the write check, so that a missing folder is made rather than reported as denied.
  if (!MakeAppFileFolder(filePath)) {
    return ERROR_PATH_NOT_FOUND;
  }
  const std::size_t slash = filePath.find_last_of(kPathSeparators);
  const std::string folder = slash == std::string::npos ? std::string(".") : filePath.substr(0, slash + 1);
  return CanWriteFolder(folder) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace platform
