#include "platform/settings_folders.h"
#include "platform/app_files_checks.h"

#include <cstdlib>

namespace platform {

std::vector<SettingsFolder> SettingsFolders() {
  std::vector<SettingsFolder> folders;
  if (std::string user = UserBaseFolder(AppFileKind::kConfig); !user.empty()) {
    folders.push_back({std::move(user), false});
  }
  // The machine's application data: %ProgramData%, %ALLUSERSPROFILE% on
  // systems older than Vista.
  for (const char* variable : {"ProgramData", "ALLUSERSPROFILE"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      folders.push_back({value, true});
      break;
    }
  }
  return folders;
}

} // namespace platform
