#pragma once

#include <string>
#include <string_view>

// Reads one text value of an INI settings file: [section] then key=value,
// section and key names in any case, blanks around them and the value
// trimmed, ';' and '#' lines ignored, the first matching key winning. Only a
// regular file is read (platform/own_file.h), and only its first 64 KiB.
namespace platform {

struct IniText {
  enum class Result {
    kNoFile,     // nothing at the path (or its folder is missing)
    kUnreadable, // something is there, but no regular file this user may read
    kNoKey,      // the file has no such key in such a section
    kFound,
  };
  Result result = Result::kNoFile;
  std::string value; // kFound: the value, possibly empty
};

IniText ReadIniText(const std::string& path, std::string_view section, std::string_view key);

// The same from the file's bytes.
IniText FindIniText(std::string_view contents, std::string_view section, std::string_view key);

} // namespace platform
