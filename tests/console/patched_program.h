#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A built program copied with some of its bytes changed in place, as a bad
// sector or a broken download would leave it.
namespace cli_test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies `program` to `copy` (folders made, executable) with `from`, which
// must occur exactly once in it, replaced by `to` of the same size.
inline ::testing::AssertionResult CopyWithReplaced(const std::filesystem::path& program,
                                                   const std::filesystem::path& copy, const std::string& from,
                                                   const std::string& to) {
  std::string bytes = ReadBytes(program);
  const std::size_t at = bytes.find(from);
  if (at == std::string::npos || at != bytes.rfind(from)) {
    return ::testing::AssertionFailure() << "not found exactly once in " << program << ": " << from;
  }
  if (from.size() != to.size() || from == to) {
    return ::testing::AssertionFailure() << "not a change in place: " << to;
  }
  bytes.replace(at, from.size(), to);
  std::filesystem::create_directories(copy.parent_path());
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return ::testing::AssertionSuccess();
}

} // namespace cli_test
