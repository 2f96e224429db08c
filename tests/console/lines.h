#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tq::test {

// The lines of what a front end printed, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) {
    lines.push_back(line);
  }
  return lines;
}

} // namespace tq::test
