#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The scanner maker's USB vendor id in effect and where it came from: the
// command line (--vendor-id=HEX4, /VendorId:HEX4), else the user's settings
// file, else the machine's, else the build's value. Both settings files are
// <settings folder>/rv38-update/scanner.ini (platform/settings_folders.h):
//
//   [Usb]
//   VendorId=1a2b
//
// A value that is not four hex digits is refused, never replaced by the next
// source; so is a settings file that is there but cannot be read (also
// through a link that leads nowhere) or leaves the value in doubt (the key
// twice with different values, a section name without its ']', UTF-16 text).
// A file without the key is passed over.
struct VendorSetting {
  enum class Source : std::uint8_t { kOption, kUserFile, kSystemFile, kBuild };
  std::uint16_t id = 0;
  Source source = Source::kBuild;
  std::string file; // the settings file it came from
};

// The settings file's place below a settings folder, and its section and key.
inline constexpr char kVendorSettingsFile[] = "scanner.ini";
inline constexpr char kVendorSettingsFolder[] = "rv38-update";
inline constexpr char kVendorSection[] = "Usb";
inline constexpr char kVendorKey[] = "VendorId";

// Every place a settings file is looked for, the user's first, each with
// whether it is the machine's.
struct VendorSettingsPlace {
  std::string file;
  bool system = false;
};
std::vector<VendorSettingsPlace> VendorSettingsPlaces();

// The setting in effect; nothing, with a message for a person, when the
// option or the first file that has the key holds a malformed value.
std::optional<VendorSetting> ResolveVendorSetting(std::optional<std::string_view> option, std::string* error);

// The value of the tool's own switch /VendorId:HEX4 (any letter case; the
// last one counts), or nothing when the arguments hold none.
std::optional<std::string> VendorIdSwitch(int argc, const char* const* argv);

// The vendor id the command line asks for: `option` (--vendor-id, when the
// program has it) and every /VendorId: switch. Sources that name different
// ids are refused (false, with a message naming both); nothing asked when
// none is given.
bool VendorIdAsked(const std::optional<std::string>& option, int argc, const char* const* argv,
                   std::optional<std::string>* asked, std::string* error);

// "1a2b（--vendor-id）", "1a2b（/etc/xdg/rv38-update/scanner.ini）", ...: the
// id and its source for a person.
std::string DescribeVendorSetting(const VendorSetting& setting);
// The source as one word for scripts: "option", "user-file", "system-file", "build".
const char* VendorSourceWord(VendorSetting::Source source);

// Resolves the setting and hands it to the transport (TqCommIo_SetVendorId);
// what ResolveVendorSetting gives.
std::optional<VendorSetting> ApplyVendorSetting(std::optional<std::string_view> option, std::string* error);
