#include "app/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CliCommand::Action;

struct Case {
  const char* name;
  std::vector<const char*> args; // after the program's name
  Action action;
  bool acceptTerms;
  bool yes;
  bool json;
  const char* error;
};

CliCommand Parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv{"rv38-update-cli"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseCliCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(CliOptions, ParseAsGnuToolsDoAndLeaveTheToolsSwitchesAlone) {
  const Case cases[] = {
      {"nothing", {}, Action::Run, false, false, false, ""},
      {"all_flags", {"--accept-terms", "--yes", "--json"}, Action::Run, true, true, true, ""},
      {"unique_prefixes", {"--acc", "--y", "--j"}, Action::Run, true, true, true, ""},
      {"tool_switches_and_words",
       {"/Sum", "/ERRLOG", "/Bogus", "word", "-"},
       Action::Run,
       false,
       false,
       false,
       ""},
      {"double_dash_ends_options", {"--yes", "--", "--bogus", "-x"}, Action::Run, false, true, false, ""},
      {"help", {"--json", "--help"}, Action::Help, false, false, true, ""},
      {"help_beats_version", {"-V", "-h"}, Action::Help, false, false, false, ""},
      {"short_letters_together", {"-hV"}, Action::Help, false, false, false, ""},
      {"version", {"--vers"}, Action::Version, false, false, false, ""},
      {"unknown_long", {"--bogus"}, Action::Refuse, false, false, false, "不明なオプション '--bogus'"},
      {"unknown_beats_help",
       {"--help", "--verbose"},
       Action::Refuse,
       false,
       false,
       false,
       "不明なオプション '--verbose'"},
      {"first_error_is_told",
       {"--a=1", "--b"},
       Action::Refuse,
       false,
       false,
       false,
       "オプション '--accept-terms' は引数を取りません"},
      {"unknown_short", {"-y"}, Action::Refuse, false, false, false, "不正なオプション -- 'y'"},
      {"bare_double_dash_prefix_is_not_an_option",
       {"--=x"},
       Action::Refuse,
       false,
       false,
       false,
       "不明なオプション '--'"},
      {"json_kept_when_refused",
       {"--json", "--no"},
       Action::Refuse,
       false,
       false,
       true,
       "不明なオプション '--no'"},
  };
  for (const Case& c : cases) {
    const CliCommand command = Parse(c.args);
    EXPECT_EQ(command.action, c.action) << c.name;
    EXPECT_EQ(command.acceptTerms, c.acceptTerms) << c.name;
    EXPECT_EQ(command.yes, c.yes) << c.name;
    EXPECT_EQ(command.json, c.json) << c.name;
    EXPECT_EQ(command.error, c.error) << c.name;
  }
}

} // namespace
