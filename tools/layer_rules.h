#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The layer rule of the source tree (cmake/layers.txt): which unit may include
// which, and where #if on the system may stand. Paths are relative to the
// source root with '/' between their parts.
namespace tq::layers {

class Rules {
public:
  // The table's text; nothing, with a message naming the line, when it is
  // malformed or names a unit it does not define.
  static std::optional<Rules> Parse(std::string_view table, std::string* error);

  // The unit a file belongs to: the longest unit that holds it; empty when none.
  std::string UnitOf(std::string_view path) const;
  // Whether code of unit `from` may include headers of unit `to`.
  bool MayInclude(const std::string& from, const std::string& to) const;
  // Whether the file may hold #if on the system.
  bool MayTestSystem(std::string_view path) const;
  // Whether an include path leads into one of our folders (its first part is
  // a unit's first part), so that the rule applies to it.
  bool IsOurs(std::string_view includePath) const;

  const std::vector<std::string>& units() const { return units_; }

private:
  std::vector<std::string> units_;                         // in the table's order
  std::map<std::string, std::set<std::string>> reachable_; // unit -> units it may include
  std::vector<std::string> systemFolders_;
};

// One breach of the rule.
struct Finding {
  std::string path;
  int line = 0; // 0: the file as a whole
  std::string message;
};

// The includes of our folders that one file makes, with their lines.
struct Include {
  int line = 0;
  std::string path;
};
std::vector<Include> OurIncludes(const Rules& rules, std::string_view text);

// Checks one file's text.
std::vector<Finding> CheckFile(const Rules& rules, std::string_view path, std::string_view text);

// What a walk over the tree found: the breaches, and which unit includes which
// (the graph as the code has it, each unit's own includes left out).
struct TreeReport {
  std::vector<Finding> findings;
  std::map<std::string, std::set<std::string>> graph;
  int files = 0;
};

// Checks every source file below root, leaving out hidden folders and build
// trees (folders that hold a CMakeCache.txt).
TreeReport CheckTree(const Rules& rules, const std::string& root);

} // namespace tq::layers
