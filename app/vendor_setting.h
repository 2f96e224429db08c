#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scanner maker's USB vendor id in effect and where it came from: the
// command line (--vendor-id=HEX4, /VendorId:HEX4), else the user's settings
// file, else the machine's, else the build's value. Both settings files are
// <settings folder>/rv38-update/scanner.ini (platform/settings_folders.h):
//
//   [Usb]
//   VendorId=1a2b
//
// A value that is not four hex digits is refused, never replaced by the next
// source; a file without the key, or one that cannot be read, is passed over.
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

// The setting in effect; nothing, with a message for a person, when the
// option or the first file that has the key holds a malformed value.
std::optional<VendorSetting> ResolveVendorSetting(std::optional<std::string_view> option, std::string* error);

// The value of the tool's own switch /VendorId:HEX4 (any letter case; the
// last one counts), or nothing when the arguments hold none.
std::optional<std::string> VendorIdSwitch(int argc, const char* const* argv);

// "1a2b（--vendor-id）", "1a2b（/etc/xdg/rv38-update/scanner.ini）", ...: the
// id and its source for a person.
std::string DescribeVendorSetting(const VendorSetting& setting);
// The source as one word for scripts: "option", "user-file", "system-file", "build".
const char* VendorSourceWord(VendorSetting::Source source);

// Resolves the setting and hands it to the transport (TqCommIo_SetVendorId);
// what ResolveVendorSetting gives.
std::optional<VendorSetting> ApplyVendorSetting(std::optional<std::string_view> option, std::string* error);
