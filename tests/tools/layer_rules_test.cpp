/*
 * Checks the include rules against a small table kept in the test. The table is parsed into rules,
 * which are then applied in three ways: to single files passed as text, to bare paths whose unit
 * is asked for, and to a tree written into a temporary folder. Only the tree test touches the
 * disk; it writes its files first and then compares the report's file count, findings and graph
 * together. Broken tables go to the parser alone, and there the error text is what counts.
 */
#include "tools/layer_rules.h"

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A small tree's table, shaped as the real one.
constexpr char kTable[] = R"(# comment
[includes]
app/main_*: app framework/qt
app: update framework
update: device resources
device: transport
transport: diag
diag: platform resources
resources: platform
framework: platform resources
framework/qt: framework
framework/win32: framework platform/win32
platform:
platform/win32: platform
platform/fake: platform
sim/serve_*: sim sim/usb
sim: platform
sim/usb: sim
tests: *

[system]
platform
framework/qt
framework/win32
tests
)";

// A parse failure is recorded with the parser's message and empty rules are returned, so the
// calling test runs on and may fail again for that reason alone. The first failure is the one to
// read.
layers::Rules TableRules() {
  std::string error;
  auto rules = layers::Rules::Parse(kTable, &error);
  EXPECT_TRUE(rules) << error;
  return rules.value_or(layers::Rules{});
}

struct FileCase {
  const char* name;
  const char* path;
  const char* text;
  const char* finding; // a part of the one finding; empty: none
};

// GoogleTest finds this through the namespace of FileCase and prints the name in place of the
// struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class LayerRuleFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(LayerRuleFiles, FindWhatBreaksTheRule) {
  const FileCase& c = GetParam();
  const std::vector<layers::Finding> findings = layers::CheckFile(TableRules(), c.path, c.text);
  if (*c.finding == '\0') {
    // The streamed part is evaluated only when the expectation fails, that is with at least one
    // finding, so front() is not reached on an empty vector.
    EXPECT_THAT(findings, IsEmpty()) << findings.front().message;
    return;
  }
  // Stops the test here on any other count, since the lines below read the first element.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].path, c.path);
  EXPECT_EQ(findings[0].line, 2);
  EXPECT_THAT(findings[0].message, HasSubstr(c.finding));
}

// Permission passes down through the table: app may include transport because app lists update,
// update lists device and device lists transport. An include is called upward when the target's
// own chain leads back to the includer, as from device to app, and sideways when neither reaches
// the other, as between update and framework. System tests pass in the units under [system];
// sim/serve_win32.cpp is outside them and passes too. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerRuleFiles,
    ::testing::Values(
        FileCase{"downward_several_layers", "app/x.cpp",
                 "#include \"app/x.h\"\n#include \"transport/io.h\"\n", ""},
        FileCase{"upward", "device/x.cpp", "#include <cstdio>\n#include \"app/context.h\"\n",
                 "includes app/context.h (app), upward from device"},
        FileCase{"upward_with_spaces", "diag/x.cpp", "\n  #  include  \"device/tqdv.h\"\n",
                 "upward from diag"},
        FileCase{"upward_in_angle_brackets", "diag/x.h", "\n#include <update/images.h>\n", "upward"},
        FileCase{"sideways", "update/x.cpp", "\n#include \"framework/cwnd.h\"\n",
                 "includes framework/cwnd.h (framework), sideways from update"},
        FileCase{"backend_from_the_dialogs", "app/downloader_dlg.cpp",
                 "\n#include \"framework/qt/qt_backend.h\"\n", "sideways from app"},
        FileCase{"backend_from_a_program", "app/main_qt.cpp", "\n#include \"framework/qt/qt_backend.h\"\n",
                 ""},
        FileCase{"system_part_of_the_platform", "framework/win32/x.cpp",
                 "\n#include \"platform/win32/utf16.h\"\n", ""},
        FileCase{"test_double_in_the_product", "device/x.cpp",
                 "\n#include \"platform/fake/virtual_clock.h\"\n", "sideways from device"},
        FileCase{"platform_reaching_up", "platform/x.cpp", "\n#include \"resources/texts.h\"\n", "upward"},
        FileCase{"simulator_reaching_the_tool", "sim/x.cpp", "\n#include \"device/tqdv.h\"\n", "sideways"},
        FileCase{"simulator_program_on_usb", "sim/serve_posix.cpp", "\n#include \"sim/usb/scanner.h\"\n", ""},
        FileCase{"tests_reach_everything", "tests/device/x.cpp",
                 "\n#include \"platform/fake/fake_device.h\"\n", ""},
        FileCase{"relative_path", "device/x.cpp", "\n#include \"../app/context.h\"\n", "relative path"},
        FileCase{"same_folder_and_libraries", "device/x.cpp",
                 "#include \"local.h\"\n#include <gtest/gtest.h>\n", ""},
        FileCase{"windows_test", "resources/x.cpp", "\n#if defined(_WIN32)\n#endif\n",
                 "tests the system (_WIN32)"},
        FileCase{"linux_test", "device/x.cpp", "\n#ifdef __linux__\n#endif\n", "(__linux__)"},
        FileCase{"compiler_test_in_elif", "app/x.cpp", "#if TQ_X\n#elif !defined(_MSC_VER)\n#endif\n",
                 "(_MSC_VER)"},
        FileCase{"system_word_in_a_comment", "app/x.cpp", "\n#if TQ_X // unlike _WIN32\n#endif\n", ""},
        FileCase{"system_test_in_the_platform", "platform/types.h", "\n#if defined(_WIN32)\n#endif\n", ""},
        FileCase{"system_test_in_a_backend", "framework/qt/x.cpp", "\n#ifdef __linux__\n#endif\n", ""},
        FileCase{"system_file", "sim/serve_win32.cpp", "\n#ifndef _WIN64\n#endif\n", ""},
        FileCase{"system_test_in_tests", "tests/app/x.cpp", "\n#ifndef _WIN32\n#endif\n", ""},
        FileCase{"not_a_directive", "app/x.cpp", "\n// #if _WIN32 and #include \"app/y.h\"\n", ""}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The pattern app/main_* wins over app for app/main_cli.cpp because it holds the file more
// closely. A unit ends at a folder boundary: application/x.cpp begins with the letters of app and
// still belongs to no unit, which is answered with an empty string.
TEST(LayerRules, UnitsAreTheLongestThatHoldTheFile) {
  const layers::Rules rules = TableRules();
  EXPECT_EQ(rules.UnitOf("app/main_cli.cpp"), "app/main_*");
  EXPECT_EQ(rules.UnitOf("app/dialogs.h"), "app");
  EXPECT_EQ(rules.UnitOf("framework/qt/qt_window.h"), "framework/qt");
  EXPECT_EQ(rules.UnitOf("framework/cwnd.h"), "framework");
  EXPECT_EQ(rules.UnitOf("platform/fake/virtual_clock.h"), "platform/fake");
  EXPECT_EQ(rules.UnitOf("application/x.cpp"), "");
  EXPECT_EQ(rules.UnitOf("extra/x.cpp"), "");
}

// Covers a unit that is listed but has no row of its own, a row given twice, an unknown section,
// and a row that comes before any section header. Line numbers in the messages count from 1.
TEST(LayerRules, TableMistakesAreNamed) {
  struct Case {
    const char* table;
    const char* message;
  };
  for (const Case& c : {
           Case{"[includes]\napp: update\n", "names update, which the table does not define"},
           Case{"[includes]\napp:\napp:\n", "unit app given twice"},
           Case{"[layers]\napp:\n", "line 1: unknown section [layers]"},
           Case{"app: update\n", "line 1: expected"},
       }) {
    // Declared inside the loop, so the message of one case cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(layers::Rules::Parse(c.table, &error)) << c.table;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.table;
  }
}

// A tree with one breach of each kind; build trees and hidden folders are
// not the tree's code.
TEST(LayerRules, TreeWalkFindsBreachesAndDrawsTheGraph) {
  // Declared first, so the folder is removed at the end even when an assertion leaves the test
  // early.
  const TempDir dir;
  namespace fs = std::filesystem;
  for (const char* folder : {"app", "device", "extra", "build-x", ".git", "docs"}) {
    fs::create_directories(dir / folder);
  }
  // Both includes are allowed for app/main_*. No framework/qt file exists in this tree, so the
  // unit of an include comes from its written path and not from a file found on disk.
  WriteFile(dir / "app/main_qt.cpp", "#include \"app/dlg.h\"\n#include \"framework/qt/qt_backend.h\"\n");
  // Allowed although app does not list device itself: it gets there through update.
  WriteFile(dir / "app/dlg.h", "#include \"device/tqdv.h\"\n");
  WriteFile(dir / "device/tqdv.h", "#pragma once\n#include \"app/dlg.h\"\n");
  // Has no include at all; the finding comes from the folder, which no row of the table holds.
  WriteFile(dir / "extra/x.cpp", "int x;\n");
  // The folder has a build- name as well as this file, so the test does not tell which of the two
  // makes the walk leave it out.
  WriteFile(dir / "build-x/CMakeCache.txt", "");
  WriteFile(dir / "build-x/gen.cpp", "#include \"app/dlg.h\"\n");
  WriteFile(dir / ".git/x.h", "#include \"app/dlg.h\"\n");
  WriteFile(dir / "docs/notes.md", "#include \"app/dlg.h\"\n");

  const layers::TreeReport report = layers::CheckTree(TableRules(), dir.path());

  // The four are app/main_qt.cpp, app/dlg.h, device/tqdv.h and extra/x.cpp. The Markdown file is
  // not counted, nor are the sources in build-x and .git.
  EXPECT_EQ(report.files, 4);
  ASSERT_EQ(report.findings.size(), 2u);
  // The findings are read by position, so this relies on device being reported before extra.
  EXPECT_EQ(report.findings[0].path, "device/tqdv.h");
  EXPECT_EQ(report.findings[0].line, 2);
  EXPECT_THAT(report.findings[0].message, HasSubstr("upward"));
  EXPECT_EQ(report.findings[1].path, "extra/x.cpp");
  EXPECT_THAT(report.findings[1].message, HasSubstr("no unit"));
  using Graph = std::map<std::string, std::set<std::string>>;
  // Edges are the includes as written, between units, so the forbidden one from device to app is
  // drawn like the others. The file in extra has no unit and adds no node.
  EXPECT_EQ(report.graph,
            (Graph{{"app", {"device"}}, {"app/main_*", {"app", "framework/qt"}}, {"device", {"app"}}}));
}

} // namespace
} // namespace tq::test
