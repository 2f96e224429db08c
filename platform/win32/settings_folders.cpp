#include "platform/settings_folders.h"
#include "platform/app_files_checks.h"
#include "platform/win32/environment.h"

namespace platform {

std::vector<SettingsFolder> SettingsFolders() {
  std::vector<SettingsFolder> folders;
  if (std::string user = UserBaseFolder(AppFileKind::kConfig); !user.empty()) {
    folders.push_back({std::move(user), false});
  }
  // The machine's application data: %ProgramData%, %ALLUSERSPROFILE% on
  // systems older than Vista.
  for (const char* variable : {"ProgramData", "ALLUSERSPROFILE"}) {
    // UTF-8, as every path here, whatever the code page.
    if (std::optional<std::string> value = EnvironmentValue(variable); value && !value->empty()) {
      folders.push_back({std::move(*value), true});
      break;
    }
  }
  return folders;
}

} // namespace platform
