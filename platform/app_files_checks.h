#pragma once

#include "platform/app_files.h"

#include <string>

// What each backend tells the app files' common code.
namespace platform {

// Whether this user can make files in the folder.
bool CanWriteFolder(const std::string& folder);
// The user's base folder for files of the kind; empty when there is none.
std::string UserBaseFolder(AppFileKind kind);

} // namespace platform
