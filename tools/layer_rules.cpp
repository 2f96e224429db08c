/*
 * Turns the layer table into rules and holds source files against them. Parse collects the units
 * with their lower units, then works out once everything each unit can reach, so that a later
 * check is a lookup. CheckTree walks the folders, finds each source file's unit by the longest
 * claim on its path and hands the text to CheckFile, which looks at preprocessor lines alone.
 * Paths and include names go through the same UnitOf, so both have to be written from the source
 * root with '/'.
 */
#include "tools/layer_rules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

namespace tq::layers {

namespace {

namespace fs = std::filesystem;

// The carriage return is stripped as well because ForEachLine cuts at '\n' and leaves it on the
// line.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Words(std::string_view s) {
  std::istringstream in{std::string(s)};
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string_view FirstPart(std::string_view path) {
  return path.substr(0, path.find('/'));
}

bool IsStarUnit(std::string_view unit) {
  return !unit.empty() && unit.back() == '*';
}

// How much of the path the unit claims; 0 when it does not hold the path.
std::size_t Claim(std::string_view unit, std::string_view path) {
  // "app/dialog*" claims 10 characters of "app/dialogs.h" and "app" claims 4, so the star unit
  // wins there. A bare "*" has an empty prefix, claims 0 and so holds nothing.
  if (IsStarUnit(unit)) {
    const std::string_view prefix = unit.substr(0, unit.size() - 1);
    return path.starts_with(prefix) ? prefix.size() : 0;
  }
  // The '/' must follow directly, or "app" would also hold "apple/x.h". It is counted in the
  // claim, which keeps a match above 0.
  return path.size() > unit.size() && path.starts_with(unit) && path[unit.size()] == '/' ? unit.size() + 1
                                                                                         : 0;
}

// Lines of the preprocessor: the only ones the rule looks at.
bool IsDirective(std::string_view line) {
  const std::string_view t = Trim(line);
  return !t.empty() && t[0] == '#';
}

// The text of a line after a directive's name, its comment left out.
std::string_view DirectiveRest(std::string_view rest) {
  // Without the cut, a macro named only in a trailing // comment would count as a test of the
  // system.
  return Trim(rest.substr(0, rest.find("//")));
}

// Macros that tell which system or compiler the code is built for.
const std::regex& SystemMacro() {
  // An underscore is a word character, so \b keeps _WIN32_WINNT and MY_WIN32 from matching.
  static const std::regex kSystem(
      R"(\b(_WIN32|_WIN64|WIN32|__WIN32__|__linux__|__linux|__gnu_linux__|)"
      R"(__unix__|__unix|__APPLE__|__MACH__|_MSC_VER|__MINGW32__|__MINGW64__|)"
      R"(__CYGWIN__|__FreeBSD__|__NetBSD__|__OpenBSD__|__ANDROID__|_POSIX_VERSION)\b)");
  return kSystem;
}

const std::regex& Conditional() {
  // Group 2 is the condition, which CheckFile searches for system macros. #else and #endif carry
  // none and do not match.
  static const std::regex kConditional(R"(^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)$)");
  return kConditional;
}

const std::regex& IncludeLine() {
  static const std::regex kInclude(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  return kInclude;
}

// Each line with its number, from 1.
void ForEachLine(std::string_view text, const std::function<void(int, std::string_view)>& fn) {
  int number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    fn(++number, text.substr(start, end - start));
    start = end + 1;
  }
}

bool IsSourceFile(const fs::path& p) {
  static const std::set<std::string> kExtensions{".h",   ".hh",  ".hpp", ".c",  ".cc",
                                                 ".cpp", ".cxx", ".inc", ".ipp"};
  // The comparison is case-sensitive: ".H" is not in the set.
  return kExtensions.contains(p.extension().string());
}

bool IsSkippedFolder(const fs::path& p) {
  const std::string name = p.filename().string();
  std::error_code ec;
  // Passing ec makes a failed lookup count as "no such file" instead of throwing out of the walk.
  return (!name.empty() && name[0] == '.') || fs::exists(p / "CMakeCache.txt", ec);
}

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::optional<Rules> Rules::Parse(std::string_view table, std::string* error) {
  Rules rules;
  std::map<std::string, std::vector<std::string>> lower;
  std::string section;
  std::string problem;
  ForEachLine(table, [&](int number, std::string_view raw) {
    const std::string_view line = Trim(raw);
    // ForEachLine cannot be stopped early, so the lines after a problem are skipped here and the
    // first message survives.
    if (!problem.empty() || line.empty() || line[0] == '#') {
      return;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      if (section != "includes" && section != "system") {
        problem = where + "unknown section [" + section + "]";
      }
    } else if (section == "includes" && line.find(':') != std::string_view::npos) {
      const std::string unit(Trim(line.substr(0, line.find(':'))));
      if (unit.empty() || lower.contains(unit)) {
        problem = where + (unit.empty() ? "a unit without a name" : "unit " + unit + " given twice");
        return;
      }
      // The vector keeps the table's order, which the map does not; UnitOf relies on it when two
      // claims are equal.
      rules.units_.push_back(unit);
      lower[unit] = Words(line.substr(line.find(':') + 1));
    } else if (section == "system") {
      for (std::string& folder : Words(line)) {
        rules.systemFolders_.push_back(std::move(folder));
      }
    } else {
      // Lines ahead of the first section header end up here too, since section is still empty.
      problem = where + "expected \"UNIT: LOWER...\" under [includes] or folders under [system]";
    }
  });
  // Checked only after the whole table is read, so a unit may name one that is defined further
  // down.
  for (const auto& [unit, names] : lower) {
    for (const std::string& name : names) {
      if (problem.empty() && name != "*" && !lower.contains(name)) {
        problem = "unit " + unit + " names " + name + ", which the table does not define";
      }
    }
  }
  if (!problem.empty()) {
    if (error != nullptr) {
      *error = problem;
    }
    return std::nullopt;
  }
  // What each unit may include: itself and, in turn, what its lower units may.
  const std::function<void(const std::string&, std::set<std::string>&)> reach =
      [&](const std::string& unit, std::set<std::string>& into) {
        // A unit already in the set ends the recursion, so a cycle terminates: with "a: b" and "b:
        // a" both reach {a, b}.
        if (!into.insert(unit).second) {
          return;
        }
        for (const std::string& name : lower[unit]) {
          if (name == "*") {
            // No recursion is needed, as every unit is now in the set.
            into.insert(rules.units_.begin(), rules.units_.end());
          } else {
            reach(name, into);
          }
        }
      };
  for (const std::string& unit : rules.units_) {
    reach(unit, rules.reachable_[unit]);
  }
  return rules;
}

std::string Rules::UnitOf(std::string_view path) const {
  std::string best;
  std::size_t bestClaim = 0;
  for (const std::string& unit : units_) {
    const std::size_t claim = Claim(unit, path);
    // Between "tests" (claim 6) and "tests/update" (claim 13), a file in tests/update goes to the
    // second. On a tie the unit listed first stays.
    if (claim > bestClaim) {
      best = unit;
      bestClaim = claim;
    }
  }
  return best;
}

bool Rules::MayInclude(const std::string& from, const std::string& to) const {
  const auto it = reachable_.find(from);
  // An empty or unknown unit has no entry, so a file without a unit may include nothing of ours.
  return it != reachable_.end() && it->second.contains(to);
}

bool Rules::MayTestSystem(std::string_view path) const {
  for (const std::string& folder : systemFolders_) {
    if (Claim(folder, path) > 0) {
      return true;
    }
  }
  const std::string name = fs::path(std::string(path)).filename().string();
  // Cut at the first dot, so "handle_posix.test.cpp" has the stem "handle_posix" and qualifies in
  // whatever folder it lies.
  const std::string stem = name.substr(0, name.find('.'));
  return stem.ends_with("_posix") || stem.ends_with("_win32");
}

bool Rules::IsOurs(std::string_view includePath) const {
  const std::string_view first = FirstPart(includePath);
  // A name without '/', such as <vector> or a header beside its includer, is never ours, even if a
  // unit has the same name.
  return includePath.find('/') != std::string_view::npos &&
         std::any_of(units_.begin(), units_.end(),
                     [&](const std::string& u) { return FirstPart(u) == first; });
}

std::vector<Include> OurIncludes(const Rules& rules, std::string_view text) {
  std::vector<Include> found;
  ForEachLine(text, [&](int number, std::string_view line) {
    std::match_results<std::string_view::const_iterator> m;
    if (IsDirective(line) && std::regex_search(line.begin(), line.end(), m, IncludeLine()) &&
        rules.IsOurs(m[1].str())) {
      found.push_back({number, m[1].str()});
    }
  });
  return found;
}

std::vector<Finding> CheckFile(const Rules& rules, std::string_view path, std::string_view text) {
  std::vector<Finding> findings;
  const std::string from = rules.UnitOf(path);
  const std::string file(path);
  ForEachLine(text, [&](int number, std::string_view line) {
    if (!IsDirective(line)) {
      return;
    }
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(line.begin(), line.end(), m, IncludeLine())) {
      const std::string included = m[1].str();
      // Has to come before IsOurs, which would see ".." as the first part and let the include pass
      // as foreign.
      if (included.starts_with("../") || included.find("/../") != std::string::npos) {
        findings.push_back({file, number,
                            "includes " + included +
                                " by a relative path out of its folder; "
                                "name it from the source root"});
        return;
      }
      if (!rules.IsOurs(included)) {
        return;
      }
      const std::string to = rules.UnitOf(included);
      // Possible when units cover just part of a folder: with only "app/dialog*" defined,
      // "app/context.h" is ours but has no unit.
      if (to.empty()) {
        findings.push_back({file, number, "includes " + included + ", which belongs to no unit"});
      } else if (!rules.MayInclude(from, to)) {
        // Upward means the included unit may itself include this one; sideways means neither may
        // include the other.
        const char* direction = rules.MayInclude(to, from) ? "upward" : "sideways";
        findings.push_back({file, number,
                            "includes " + included + " (" + to + "), " + direction + " from " +
                                (from.empty() ? std::string("no unit") : from)});
      }
      return;
    }
    if (std::regex_search(line.begin(), line.end(), m, Conditional()) && !rules.MayTestSystem(path)) {
      // Kept in a named string because macro holds iterators into it until the message is built.
      const std::string rest(DirectiveRest(std::string_view(m[2].first, m[2].second)));
      std::smatch macro;
      if (std::regex_search(rest, macro, SystemMacro())) {
        findings.push_back({file, number,
                            "tests the system (" + macro[1].str() +
                                ") outside the platform, the backends and the system files"});
      }
    }
  });
  return findings;
}

TreeReport CheckTree(const Rules& rules, const std::string& root) {
  TreeReport report;
  const fs::path base(root);
  std::error_code ec;
  // An error from opening or advancing the walk ends the loop without a throw and is reported
  // after it; findings made so far are kept.
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) {
      if (IsSkippedFolder(it->path())) {
        // Skipping the entry alone would not do: the next increment would still descend into the
        // folder.
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(ec) || !IsSourceFile(it->path())) {
      continue;
    }
    // Claim compares with '/', so the native separators are converted here.
    const std::string path = it->path().lexically_relative(base).generic_string();
    const std::string unit = rules.UnitOf(path);
    ++report.files;
    if (unit.empty()) {
      report.findings.push_back({path, 0, "belongs to no unit of the layer table"});
      continue;
    }
    const std::string text = ReadWhole(it->path());
    for (Finding& f : CheckFile(rules, path, text)) {
      report.findings.push_back(std::move(f));
    }
    // Forbidden includes enter the graph as well, since it shows what the code does and not what
    // the table allows.
    for (const Include& inc : OurIncludes(rules, text)) {
      const std::string to = rules.UnitOf(inc.path);
      if (!to.empty() && to != unit) {
        report.graph[unit].insert(to);
      }
    }
  }
  if (ec) {
    report.findings.push_back({root, 0, "cannot be read: " + ec.message()});
  }
  // Directory order is unspecified, so sorting makes the report repeatable. CheckFile adds at most
  // one finding per line, so path and line settle the order within a file.
  std::sort(report.findings.begin(), report.findings.end(), [](const Finding& a, const Finding& b) {
    return a.path != b.path ? a.path < b.path : a.line < b.line;
  });
  return report;
}

} // namespace tq::layers
