#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

// Where a program keeps its own files (the error log and its settings): beside
// its executable when this user can write that folder, else in the user's
// folders, $XDG_STATE_HOME/<app folder> (default ~/.local/state/<app folder>)
// for state such as logs and $XDG_CONFIG_HOME/<app folder> (default
// ~/.config/<app folder>) for settings. Files bear the program file's base
// name: /usr/bin/tool gives tool.log, /opt/t/tool.exe gives tool.log too.
namespace platform {

enum class AppFileKind { kState, kConfig };

// The full name of the program's file with the extension (".log", ".ini");
// empty when the program path has no file name, or when its folder is not
// writable and there is no home folder.
std::string AppFilePath(std::string_view programPath, std::string_view extension, AppFileKind kind,
                        std::string_view appFolder);

// A file of the user's own, whichever program writes it:
// <user's base folder>/<app folder>/<name> ($XDG_STATE_HOME or
// ~/.local/state for state, %LOCALAPPDATA% on Windows); empty when there is
// no such folder.
std::string UserAppFilePath(std::string_view name, AppFileKind kind, std::string_view appFolder);

// Creates the folder that holds an app file, and its missing parents, with
// mode 0700; true when it exists afterwards.
bool MakeAppFileFolder(const std::string& filePath);

// Whether a new app file can be made at the path: 0 when its folder exists
// (made as above when missing) and this user can write it, else
// ERROR_PATH_NOT_FOUND (no folder) or ERROR_ACCESS_DENIED.
DWORD AppFileFolderProblem(const std::string& filePath);

} // namespace platform
