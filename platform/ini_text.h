#pragma once

#include <string>
#include <string_view>

// Reads one text value of an INI settings file: [section] then key=value,
// section and key names in any case, blanks around them and the value
// trimmed, ';' and '#' lines ignored. Only a regular file is read, through a
// symbolic link too (platform/own_file.h), and only its first 64 KiB. What
// would leave the value in doubt is not settled silently: the key given twice
// with different values, a section name without its ']' (the lines after it
// could belong to either section) and a text saved as UTF-16 are kMalformed.
namespace platform {

struct IniText {
  enum class Result {
    kNoFile,     // nothing at the path (or its folder is missing)
    kUnreadable, // something is there, but no regular file this user may read
    kNoKey,      // the file has no such key in such a section
    kFound,
    kMalformed, // see `problem`
  };
  enum class Problem {
    kNone,
    kKeyTwice,        // `value` and `other` differ; `line` is the second one's
    kUnclosedSection, // `line`: the section name without its ']'
    kUtf16,           // a byte order mark of UTF-16 or a NUL byte
  };
  Result result = Result::kNoFile;
  std::string value; // kFound: the value, possibly empty; kKeyTwice: the first
  Problem problem = Problem::kNone;
  std::string other; // kKeyTwice: the second value
  int line = 0;      // from 1
};

IniText ReadIniText(const std::string& path, std::string_view section, std::string_view key);

// The same from the file's bytes.
IniText FindIniText(std::string_view contents, std::string_view section, std::string_view key);

} // namespace platform
