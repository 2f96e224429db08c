/*
 * Finds the USB vendor id the tool works with. Resolution goes through the option, the settings
 * files in the order the platform lists their folders, and the build's value, and stops at the
 * first source that has a say, whether its value is good or bad. A separate pass over the command
 * line merges --vendor-id and the /VendorId: switches into a single value. Error strings are set
 * only on failure, so the return value must be looked at first.
 */
#include "app/vendor_setting.h"

#include "app/downloader_app.h"
#include "platform/ini_text.h"
#include "platform/path_separator.h"
#include "platform/settings_folders.h"
#include "resources/texts.h"
#include "transport/tqcommio.h"
#include "transport/vendor_id.h"

#include <vector>

namespace {

constexpr char kSwitch[] = "/VendorId:";
// sizeof counts the closing NUL, hence the minus one: "/VendorId:" is 10 characters long.
constexpr std::size_t kSwitchLength = sizeof kSwitch - 1;

// The value of every /VendorId: switch (any letter case), in order; each
// stands inside its argument, right after the switch's name.
std::vector<std::string_view> VendorIdSwitches(int argc, const char* const* argv) {
  // The views point into argv, so they must not outlive it. VendorIdAsked also relies on each one
  // lying inside its whole argument.
  std::vector<std::string_view> values;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr) {
      continue;
    }
    const std::string_view text = argv[i];
    // The copy ends the text at the colon: of "/VendorId:1a2b" only "/VendorId:" is compared, and
    // "1a2b" is kept. A bare "/VendorId:" yields an empty value, which still counts as given.
    if (text.size() >= kSwitchLength &&
        IsSwitch(std::string(text.substr(0, kSwitchLength)).c_str(), kSwitch)) {
      values.push_back(text.substr(kSwitchLength));
    }
  }
  return values;
}

std::string SettingsFile(const std::string& folder) {
  return folder + platform::kDirSeparator + kVendorSettingsFolder + platform::kDirSeparator +
         kVendorSettingsFile;
}

} // namespace

std::vector<VendorSettingsPlace> VendorSettingsPlaces() {
  std::vector<VendorSettingsPlace> places;
  // The same folders and the same SettingsFile as in ResolveVendorSetting, so the places listed
  // are the ones it reads, in its order.
  for (const platform::SettingsFolder& folder : platform::SettingsFolders()) {
    places.push_back({SettingsFile(folder.path), folder.system});
  }
  return places;
}

namespace {

std::string DescribeUnusableFile(const std::string& file, const platform::IniText& text) {
  switch (text.problem) {
  case platform::IniText::Problem::kKeyTwice:
    return texts::Fill(texts::vendor::kKeyTwice, {file, text.value, text.other, std::to_string(text.line)});
  case platform::IniText::Problem::kUnclosedSection:
    return texts::Fill(texts::vendor::kUnclosedSection, {file, std::to_string(text.line)});
  case platform::IniText::Problem::kUtf16:
    return texts::Fill(texts::vendor::kUtf16File, {file});
  case platform::IniText::Problem::kNone:
    break;
  }
  // Reached with kNone: the file could not be used, but its text gave no closer reason.
  return texts::Fill(texts::vendor::kUnreadableFile, {file});
}

// Two spellings of one id agree ("1A2B" and "1a2b").
bool SameId(const std::string& a, const std::string& b) {
  const auto idA = tqcommio::ParseVendorId(a);
  const auto idB = tqcommio::ParseVendorId(b);
  // When either one does not parse, the plain strings decide. The same malformed value given twice
  // therefore agrees here and is left for ResolveVendorSetting to refuse.
  return idA && idB ? *idA == *idB : a == b;
}

} // namespace

std::optional<VendorSetting> ResolveVendorSetting(std::optional<std::string_view> option,
                                                  std::string* error) {
  if (option) {
    const auto id = tqcommio::ParseVendorId(*option);
    if (!id) {
      *error = texts::Fill(texts::vendor::kBadOption, {*option});
      return std::nullopt;
    }
    return VendorSetting{*id, VendorSetting::Source::kOption, {}};
  }
  for (const platform::SettingsFolder& folder : platform::SettingsFolders()) {
    const std::string file = SettingsFile(folder.path);
    const platform::IniText text = platform::ReadIniText(file, kVendorSection, kVendorKey);
    if (text.result == platform::IniText::Result::kNoFile ||
        text.result == platform::IniText::Result::kNoKey) {
      continue;
    }
    // Whatever the next source says might name another maker's device.
    if (text.result != platform::IniText::Result::kFound) {
      *error = DescribeUnusableFile(file, text);
      return std::nullopt;
    }
    const auto id = tqcommio::ParseVendorId(text.value);
    if (!id) {
      *error = texts::Fill(texts::vendor::kBadFile, {file, text.value});
      return std::nullopt;
    }
    // The path goes along because DescribeVendorSetting shows it for both file sources; the option
    // and the build leave it empty.
    return VendorSetting{
        *id, folder.system ? VendorSetting::Source::kSystemFile : VendorSetting::Source::kUserFile, file};
  }
  // Reached only without an option and when each settings file was absent or lacked the key.
  return VendorSetting{tqcommio::kBuildVendorId, VendorSetting::Source::kBuild, {}};
}

std::optional<std::string> VendorIdSwitch(int argc, const char* const* argv) {
  const std::vector<std::string_view> values = VendorIdSwitches(argc, argv);
  // Nothing is compared here, unlike in VendorIdAsked: "/VendorId:1a2b /VendorId:3c4d" gives
  // "3c4d".
  return values.empty() ? std::nullopt : std::optional<std::string>(values.back());
}

bool VendorIdAsked(const std::optional<std::string>& option, int argc, const char* const* argv,
                   std::optional<std::string>* asked, std::string* error) {
  *asked = option;
  // Holds the argument that set *asked, spelled for the message should a later one disagree.
  std::string from = option ? "--vendor-id=" + *option : std::string();
  for (const std::string_view value : VendorIdSwitches(argc, argv)) {
    // Steps back from the value to the start of its argument, 10 characters earlier, so the
    // message shows the switch in the letter case the user typed.
    const std::string given = std::string(value.data() - kSwitchLength, value.size() + kSwitchLength);
    // The first value given stays the one asked for: --vendor-id=1A2B with /VendorId:1a2b passes
    // and leaves "1A2B". On a disagreement *asked still holds that first value, so it means
    // nothing once false is returned.
    if (*asked && !SameId(**asked, std::string(value))) {
      *error = texts::Fill(texts::vendor::kOptionsDisagree, {from, given});
      return false;
    }
    if (!*asked) {
      *asked = std::string(value);
      from = given;
    }
  }
  return true;
}

const char* VendorSourceWord(VendorSetting::Source source) {
  switch (source) {
  case VendorSetting::Source::kOption:
    return "option";
  case VendorSetting::Source::kUserFile:
    return "user-file";
  case VendorSetting::Source::kSystemFile:
    return "system-file";
  case VendorSetting::Source::kBuild:
    break;
  }
  return "build";
}

std::string DescribeVendorSetting(const VendorSetting& setting) {
  std::string where;
  switch (setting.source) {
  case VendorSetting::Source::kOption:
    where = texts::vendor::kFromOption;
    break;
  case VendorSetting::Source::kUserFile:
  case VendorSetting::Source::kSystemFile:
    where = setting.file;
    break;
  case VendorSetting::Source::kBuild:
    where = texts::vendor::kFromBuild;
    break;
  }
  return texts::Fill(texts::vendor::kInEffect, {tqcommio::FormatId(setting.id), where});
}

std::optional<VendorSetting> ApplyVendorSetting(std::optional<std::string_view> option, std::string* error) {
  std::optional<VendorSetting> setting = ResolveVendorSetting(option, error);
  // When resolving fails the transport is not called and no id is set.
  if (setting) {
    TqCommIo_SetVendorId(setting->id);
  }
  return setting;
}
