#pragma once

#include <string>
#include <vector>

// The folders where settings shared by the tool's programs are looked for,
// the user's own first, then the machine's, so that a package, an installer
// or an administrator can set something once for every user:
//   Linux    $XDG_CONFIG_HOME (default ~/.config), then each folder of
//            $XDG_CONFIG_DIRS in its order (default /etc/xdg)
//   Windows  the user's application data (%APPDATA%), then the machine's
//            (%ProgramData%)
// Relative entries are ignored, as the base-directory rules ask.
namespace platform {

struct SettingsFolder {
  std::string path;
  bool system = false; // the machine's, not the user's
};

std::vector<SettingsFolder> SettingsFolders();

} // namespace platform
