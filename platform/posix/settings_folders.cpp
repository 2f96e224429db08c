/*
 * Lists settings folders: the user's own first, if there is one, then the system ones in the order
 * the environment gives them. The flag is false for the user's folder and true for the others.
 */
#include "platform/settings_folders.h"
#include "platform/app_files_checks.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

constexpr char kDefaultSystemFolders[] = "/etc/xdg";

} // namespace

std::vector<SettingsFolder> SettingsFolders() {
  std::vector<SettingsFolder> folders;
  if (std::string user = UserBaseFolder(AppFileKind::kConfig); !user.empty()) {
    folders.push_back({std::move(user), false});
  }
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  std::string_view list = value != nullptr && value[0] != '\0' ? value : kDefaultSystemFolders;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    // Relative and empty entries are dropped: "/a:b::/c" gives /a and /c.
    if (!entry.empty() && entry.front() == '/') {
      folders.push_back({std::string(entry), true});
    }
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
  }
  return folders;
}

} // namespace platform
