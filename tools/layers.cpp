// Checks the source tree against its layer table: no include going upward or
// sideways, no #if on the system outside the platform, the backends and the
// system files. Ends with status 1 and one line per breach when there is one.
//
//   tq-layers [--graph] TABLE SOURCE_ROOT
//
// --graph also prints which unit includes which.

#include "tools/layer_rules.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  bool graph = false;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--graph") {
    graph = true;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: tq-layers [--graph] TABLE SOURCE_ROOT\n");
    return 2;
  }
  std::ifstream in(argv[first], std::ios::binary);
  const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in) {
    std::fprintf(stderr, "tq-layers: cannot read %s\n", argv[first]);
    return 2;
  }
  std::string error;
  const auto rules = tq::layers::Rules::Parse(table, &error);
  if (!rules) {
    std::fprintf(stderr, "tq-layers: %s: %s\n", argv[first], error.c_str());
    return 2;
  }
  const tq::layers::TreeReport report = tq::layers::CheckTree(*rules, argv[first + 1]);
  if (graph) {
    for (const auto& [unit, used] : report.graph) {
      std::printf("%-20s ->", unit.c_str());
      for (const std::string& to : used) {
        std::printf(" %s", to.c_str());
      }
      std::printf("\n");
    }
  }
  for (const tq::layers::Finding& f : report.findings) {
    if (f.line > 0) {
      std::printf("%s:%d: %s\n", f.path.c_str(), f.line, f.message.c_str());
    } else {
      std::printf("%s: %s\n", f.path.c_str(), f.message.c_str());
    }
  }
  std::printf("tq-layers: %d files, %zu breaches of %s\n", report.files, report.findings.size(), argv[first]);
  return report.findings.empty() ? 0 : 1;
}
