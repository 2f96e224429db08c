/*
 * Feeds argument lists to the command-line parser and checks the resulting command: the action,
 * the flags, the option values and the error text. The tests go through Parse, which builds an
 * argument array like the one main receives. They cover which action wins when several are asked
 * for, how values are attached to options, which lines are refused, and that neither the
 * environment nor an earlier parse changes the result.
 */
#include "app/cli_options.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CliCommand::Action;

// One line and the whole outcome expected of it; an empty error means that the line was accepted.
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
  argv.push_back(nullptr); // as main's
  // The closing null pointer is in the array but not in the count, hence the minus one.
  return ParseCliCommand(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(CliOptions, ParseAsGnuToolsDoAndLeaveTheToolsSwitchesAlone) {
  // Precedence does not follow the order of the words: help beats version in "-V -h", and an
  // unknown option beats help even when it comes later. Of two errors the first is told, and it
  // names the option in full: "--a=1" is reported as '--accept-terms'. After a bare "--" nothing
  // is an option, so "--bogus" passes there.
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
      {"windows_help_switch", {"--yes", "/?"}, Action::Help, false, true, false, ""},
      {"question_mark_letter", {"-?"}, Action::Help, false, false, false, ""},
      {"help_switch_only_whole", {"/??", "x/?"}, Action::Run, false, false, false, ""},
      {"unknown_beats_windows_help",
       {"/?", "-q"},
       Action::Refuse,
       false,
       false,
       false,
       "不正なオプション -- 'q'"},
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
      {"short_yes", {"-y"}, Action::Run, false, true, false, ""},
      {"short_yes_with_others", {"-yV"}, Action::Version, false, true, false, ""},
      {"unknown_short", {"-q"}, Action::Refuse, false, false, false, "不正なオプション -- 'q'"},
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
  // The flags are compared for help and refused lines as well, because those seen before the bad
  // option have to survive: "--json --no" is refused with json still set.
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

namespace {

// A required value may follow "=" or be the next word.
TEST(CliOptions, OptionsWithValues) {
  CliCommand c = Parse({"--vendor-id=1A2B", "--device", "SIM000002", "--wait=5"});
  EXPECT_EQ(c.action, Action::Run);
  EXPECT_EQ(c.vendorId, "1A2B");
  EXPECT_EQ(c.device, "SIM000002");
  EXPECT_TRUE(c.wait);
  EXPECT_EQ(c.waitSeconds, 5u);

  // The value of --wait is optional and counts only when attached with "=". The "/Sum" after a
  // bare --wait is therefore not taken as its seconds, and waiting has no limit.
  c = Parse({"--vendor-id", "abcd", "--device=usb#vid_abcd&pid_3005#1-3", "--wait", "/Sum"});
  EXPECT_EQ(c.action, Action::Run);
  EXPECT_EQ(c.vendorId, "abcd");
  EXPECT_EQ(c.device, "usb#vid_abcd&pid_3005#1-3");
  EXPECT_TRUE(c.wait);
  EXPECT_FALSE(c.waitSeconds.has_value()) << "no limit";

  c = Parse({"--list", "--json", "--vendor=abcd"});
  EXPECT_EQ(c.action, Action::List);
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.vendorId, "abcd");
  // List and report are actions of their own, yet a request for version or help on the same line
  // goes before them.
  EXPECT_EQ(Parse({"--list", "--version"}).action, Action::Version);

  c = Parse({"--report", "--json", "--vendor-id=abcd", "/ErrLog"});
  EXPECT_EQ(c.action, Action::Report);
  EXPECT_FALSE(c.reportFile.has_value()) << "the default name";
  EXPECT_EQ(c.vendorId, "abcd");
  c = Parse({"--rep=/tmp/b.tar.gz"});
  EXPECT_EQ(c.action, Action::Report);
  EXPECT_EQ(c.reportFile, "/tmp/b.tar.gz");
  EXPECT_EQ(Parse({"--report", "--help"}).action, Action::Help);
}

TEST(CliOptions, BadValuesRefuseTheLine) {
  // "--v" is refused because it begins both --version and --vendor-id, while the longer "--vendor"
  // used above fits only one. The bundle's conflicts hold whichever option comes first, as
  // "--wait=3 --report" shows.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--vendor-id=04b"}, "ベンダー ID '04b' は使えません"},
      {{"--vendor-id=0x4b8"}, "ベンダー ID '0x4b8' は使えません"},
      {{"--vendor-id"}, "オプション '--vendor-id' には値が必要です"},
      {{"--device="}, "オプション '--device' には値が必要です"},
      {{"--wait=soon"}, "--wait の秒数 'soon' は使えません"},
      {{"--wait=-1"}, "--wait の秒数 '-1' は使えません"},
      {{"--wait=4000001"}, "--wait の秒数 '4000001' は使えません"},
      {{"--list=all"}, "オプション '--list' は引数を取りません"},
      {{"--v"}, "オプション '--v' はあいまいです"},
      {{"--report="}, "オプション '--report' には値が必要です"},
      // The bundle beside what would do something else.
      {{"--report", "--list"}, "--report は --list と一緒に使えません"},
      {{"--history", "--report=b.tar.gz"}, "--report は --history と一緒に使えません"},
      {{"--report", "--yes"}, "--report は --yes と一緒に使えません"},
      {{"--report", "--accept-terms"}, "--report は --accept-terms と一緒に使えません"},
      {{"--report", "--device=SIM000001"}, "--report は --device と一緒に使えません"},
      {{"--wait=3", "--report"}, "--report は --wait と一緒に使えません"},
  };
  for (const auto& [args, error] : cases) {
    const CliCommand c = Parse(args);
    EXPECT_EQ(c.action, Action::Refuse) << args[0];
    // A piece of the message is enough here, unlike in the table of the first test, where the
    // whole text must match.
    EXPECT_NE(c.error.find(error), std::string::npos) << c.error;
  }
  // The limits from the accepted side: 4000000 is the largest wait, one more is refused above, and
  // 0 is a valid number of seconds, distinct from giving none.
  EXPECT_EQ(Parse({"--wait=4000000"}).waitSeconds, 4000000u);
  EXPECT_EQ(Parse({"--wait=0"}).waitSeconds, 0u);
}

} // namespace

namespace {

// Options after the tool's /Switches and other words still count, also where
// the user asked for strict POSIX order, and each parse starts afresh.
TEST(CliOptions, OptionsAfterOtherArgumentsCountWhateverTheEnvironmentSays) {
  // With this variable set, getopt stops at the first word that is not an option, which here would
  // be "/Sum", and --yes and --json would go unseen.
  const tq::test::ScopedEnv strict("POSIXLY_CORRECT", "1");
  CliCommand c = Parse({"/Sum", "word", "--yes", "-", "--json", "--device", "-x"});
  EXPECT_EQ(c.action, Action::Run) << c.error;
  EXPECT_TRUE(c.yes);
  EXPECT_TRUE(c.json);
  // The word after --device is its value even when it looks like an option, so "-x" is not refused
  // as an unknown letter.
  EXPECT_EQ(c.device, "-x");

  // The refusal falls inside a group of short letters with --list still to come, where a parser
  // that keeps its position between calls would carry something over into the next line.
  c = Parse({"-hz", "--list"});
  EXPECT_EQ(c.action, Action::Refuse);
  EXPECT_EQ(c.error, "不正なオプション -- 'z'");
  c = Parse({"--list"});
  EXPECT_EQ(c.action, Action::List) << "nothing of the refused line is left";
  EXPECT_TRUE(c.error.empty());
}

} // namespace
