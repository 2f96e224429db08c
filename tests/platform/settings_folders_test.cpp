/*
 * Checks which settings folders are listed, and in what order, for given values of HOME,
 * XDG_CONFIG_HOME and XDG_CONFIG_DIRS.
 */
#include "platform/settings_folders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using tq::test::ScopedEnv;

// Pairs compare by value, so one EXPECT_EQ covers path, system flag and order.
std::vector<std::pair<std::string, bool>> Folders() {
  std::vector<std::pair<std::string, bool>> found;
  for (const platform::SettingsFolder& f : platform::SettingsFolders()) {
    found.emplace_back(f.path, f.system);
  }
  return found;
}

TEST(SettingsFolders, TheUsersFirstThenEachSystemFolderInOrder) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg/user");
    // The relative entry and the empty one between the two colons are dropped; the rest keep their
    // order.
    ScopedEnv dirs("XDG_CONFIG_DIRS", "/cfg/a:relative/b::/cfg/c");
    EXPECT_EQ(Folders(), (std::vector<std::pair<std::string, bool>>{
                             {"/cfg/user", false}, {"/cfg/a", true}, {"/cfg/c", true}}));
  }
  {
    // Unset or relative: the defaults of the base-directory rules.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    // An empty list counts as unset and gives /etc/xdg.
    ScopedEnv dirs("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(Folders(), (std::vector<std::pair<std::string, bool>>{{"/home/someone/.config", false},
                                                                    {"/etc/xdg", true}}));
  }
}

} // namespace
