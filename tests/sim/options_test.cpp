/*
 * Checks how texts become simulator options: single faults through ParseFault, key and value pairs
 * through ApplyOption, and whole scenario files through LoadScenario. Good input is compared field
 * by field, and bad input must be refused, mostly with an error text as well. ApplyOption changes
 * the Options it is given, so tests that look at one key alone start from a fresh object, while
 * others gather several keys in one to see them side by side.
 */
#include "sim/options.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using sim::Fault;
using sim::FaultAction;
using sim::TriggerKind;

// What one fault text must parse to. Where the trigger has no number or no name, the case expects
// 0 or an empty string.
struct FaultCase {
  const char* text;
  FaultAction action;
  TriggerKind trigger;
  int number;
  const char* name;
};

TEST(Options, ParsesEveryFaultActionAndTrigger) {
  const FaultCase cases[] = {
      {"nak:2@line:5", FaultAction::kNak, TriggerKind::kFdLine, 5, ""},
      {"error:J1@name:DD", FaultAction::kDeviceError, TriggerKind::kCommandName, 0, "DD"},
      {"no-ack@cmd:3", FaultAction::kNoAck, TriggerKind::kCommandNumber, 3, ""},
      {"no-response@all", FaultAction::kNoResponse, TriggerKind::kAny, 0, ""},
      {"short-ack@name:FV1", FaultAction::kShortAck, TriggerKind::kCommandName, 0, "FV1"},
      {"short-response@cmd:1", FaultAction::kShortResponse, TriggerKind::kCommandNumber, 1, ""},
      {"garbled@name:ID", FaultAction::kGarbled, TriggerKind::kCommandName, 0, "ID"},
      {"wrong-echo@line:1", FaultAction::kWrongEcho, TriggerKind::kFdLine, 1, ""},
      {"duplicate@all", FaultAction::kDuplicate, TriggerKind::kAny, 0, ""},
      {"disconnect@line:100", FaultAction::kDisconnect, TriggerKind::kFdLine, 100, ""},
  };
  for (const auto& c : cases) {
    Fault f;
    std::string error;
    ASSERT_TRUE(sim::ParseFault(c.text, &f, &error)) << c.text << ": " << error;
    EXPECT_EQ(f.action, c.action) << c.text;
    EXPECT_EQ(f.trigger, c.trigger) << c.text;
    EXPECT_EQ(f.number, c.number) << c.text;
    EXPECT_EQ(f.name, c.name) << c.text;
  }
  Fault f;
  // The error pointer may be null. The NAK kind is kept as the character '3', not as the number 3.
  ASSERT_TRUE(sim::ParseFault("nak:3@all", &f, nullptr));
  EXPECT_EQ(f.nakKind, '3');
  ASSERT_TRUE(sim::ParseFault("error:Q1@all", &f, nullptr));
  EXPECT_EQ(f.resultChars, "Q1");
}

TEST(Options, RefusesBadFaults) {
  // NAK takes exactly one character and an error exactly two, so nak:22, error:J and error:J12 are
  // refused. Counts start at 1, which rules out cmd:0, and a name trigger needs a name.
  for (const char* text :
       {"", "nak:2", "@all", "nak:@all", "nak:22@all", "error:J@all", "error:J12@all", "explode@all",
        "nak:2@cmd:0", "nak:2@cmd:x", "nak:2@line:-1", "nak:2@name:", "nak:2@sometimes"}) {
    Fault f;
    std::string error;
    EXPECT_FALSE(sim::ParseFault(text, &f, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Options, TheEmulatedBusKeysAndWhichOfThemAreInUse) {
  sim::Options o;
  std::string error;
  EXPECT_FALSE(sim::UsbOnlyOptionInUse(o).has_value());
  const std::pair<const char*, const char*> keys[] = {
      {"usb-speed", "high"},  {"port", "5"},        {"claimed", ""},          {"no-access", ""},
      {"plug-in-ms", "2000"}, {"swap-in", "x.txt"}, {"swap-at-restart", "2"}, {"add-scanner", "y.txt"},
  };
  for (const auto& [key, value] : keys) {
    // A fresh object holds this key alone, so UsbOnlyOptionInUse must name it. The same key also
    // goes into o, whose fields are checked together after the loop.
    sim::Options one;
    ASSERT_TRUE(sim::ApplyOption(one, key, value, &error)) << key << ": " << error;
    EXPECT_EQ(sim::UsbOnlyOptionInUse(one), key);
    ASSERT_TRUE(sim::ApplyOption(o, key, value, &error)) << key << ": " << error;
  }
  // 512 and 64 bytes are the bulk packet sizes of USB high speed and full speed; the later
  // usb-speed replaces the earlier one.
  EXPECT_EQ(o.usbMaxPacket, 512);
  EXPECT_EQ(o.usbPort, 5);
  EXPECT_TRUE(o.claimed);
  EXPECT_TRUE(o.noAccess);
  EXPECT_EQ(o.plugInDelay, std::chrono::milliseconds(2000));
  EXPECT_EQ(o.swapIn, "x.txt");
  EXPECT_EQ(o.swapAtRestart, 2);
  // add-scanner fills a list, while swap-in holds a single name.
  EXPECT_EQ(o.addScanners, std::vector<std::string>{"y.txt"});
  ASSERT_TRUE(sim::ApplyOption(o, "usb-speed", "full", &error)) << error;
  EXPECT_EQ(o.usbMaxPacket, 64);
  // Port 5 was accepted above; 0 and 16 lie outside the range. Restarts are counted from 1, so
  // swap-at-restart refuses 0.
  for (const auto& [key, value] :
       std::initializer_list<std::pair<const char*, const char*>>{{"usb-speed", "super"},
                                                                  {"port", "0"},
                                                                  {"port", "16"},
                                                                  {"swap-at-restart", "0"},
                                                                  {"add-scanner", ""}}) {
    EXPECT_FALSE(sim::ApplyOption(o, key, value, &error)) << key << "=" << value;
  }
}

TEST(Options, AppliesIdentityAndFirmwareKeys) {
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::ApplyOption(o, "model", "RV-99X", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "serial", "123456789", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "fw1-version", "V10 ", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "fw2-sum", "1234", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "fw2-version-after", "V99 ", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "restart", "manual", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "restart-ms", "250", &error)) << error;
  ASSERT_TRUE(sim::ApplyOption(o, "disconnect-after-line", "7", &error)) << error;
  EXPECT_EQ(o.model, "RV-99X");
  EXPECT_EQ(o.serial, "123456789");
  // fw1 and fw2 in the keys are indexes 0 and 1 in the options.
  EXPECT_EQ(o.firmware[0].version, "V10 ");
  EXPECT_EQ(o.firmware[1].sum, "1234");
  EXPECT_EQ(o.versionAfterRestart[1], "V99 ");
  // The version after a restart is optional for each firmware: setting it for fw2 must leave fw1
  // without one.
  EXPECT_FALSE(o.versionAfterRestart[0].has_value());
  EXPECT_EQ(o.restart, sim::RestartPolicy::kManual);
  EXPECT_EQ(o.restartDelay, std::chrono::milliseconds(250));
  // disconnect-after-line has no field of its own; it becomes a disconnect fault whose number is
  // the line.
  ASSERT_EQ(o.faults.size(), 1u);
  EXPECT_EQ(o.faults[0].action, FaultAction::kDisconnect);
  EXPECT_EQ(o.faults[0].number, 7);
}

TEST(Options, RefusesBadValues) {
  // Several cases sit right beside a valid value. A serial has nine characters, so eight and ten
  // are refused; a version has four, so V16 without its trailing space is too short. The vendor id
  // wants four lower-case hex digits, which rules out both 04C5 and 4c5. The id of 37 characters
  // is too long, and ready-fd refuses 2, the standard error stream, while 3 is accepted further
  // down.
  const std::pair<const char*, const char*> cases[] = {
      {"serial", "12345678"},
      {"serial", "1234567890"},
      {"hw-version", "A1"},
      {"fw1-version", "V16"},
      {"fw1-sum", "E3970"},
      {"di", "x"},
      {"di", "10"},
      {"restart", "soon"},
      {"restart-ms", "-1"},
      {"restart-ms", "5s"},
      {"model", ""},
      {"id", "0123456789012345678901234567890123456"},
      {"socket-suffix", "../evil"},
      {"socket-suffix", ""},
      {"vendor-id", "04C5"},
      {"vendor-id", "4c5"},
      {"line-delay-ms", "abc"},
      {"log", ""},
      {"no-such-key", "1"},
      {"model", "tab\there"},
      {"ready-fd", "2"},
      {"ready-fd", "x"},
  };
  for (const auto& [key, value] : cases) {
    // A new object for each case, so that no value can be refused because of an earlier one.
    sim::Options o;
    std::string error;
    EXPECT_FALSE(sim::ApplyOption(o, key, value, &error)) << key << "=" << value;
    EXPECT_FALSE(error.empty()) << key;
  }
}

TEST(Options, EveryDocumentedOptionIsAccepted) {
  // One sample value per argument kind: help and parser must not drift apart.
  const std::pair<const char*, const char*> samples[] = {
      {"model", "RV-38T/LM"},
      {"serial", "ABCDEFGHI"},
      {"id", "X"},
      {"hw-version", "B02"},
      {"di", "7"},
      {"fw1-version", "V15 "},
      {"fw1-sum", "0000"},
      {"fw2-version", "V12 "},
      {"fw2-sum", "FFFF"},
      {"fw1-version-after", "V00 "},
      {"fw2-version-after", "V00 "},
      {"restart", "never"},
      {"restart-ms", "0"},
      {"never-come-back", ""},
      {"line-delay-ms", "5"},
      {"fault", "duplicate@all"},
      {"disconnect-after-line", "1"},
      {"log", "/tmp/x"},
      {"dummy", ""},
      {"socket-suffix", "a.b_c-1"},
      {"vendor-id", "0a1f"},
      {"ready-fd", "3"},
  };
  const std::string help = sim::OptionsHelp();
  for (const auto& [key, value] : samples) {
    sim::Options o;
    std::string error;
    EXPECT_TRUE(sim::ApplyOption(o, key, value, &error)) << key << ": " << error;
    // The help must show the key with its two dashes. A new option gets this check only when it is
    // added to the samples above.
    EXPECT_NE(help.find("--" + std::string(key)), std::string::npos) << key;
  }
  // Flags take no value, so the samples give them an empty one; this is also what lets a scenario
  // file name them without an equals sign.
  EXPECT_TRUE(sim::IsFlagOption("dummy"));
  EXPECT_TRUE(sim::IsFlagOption("never-come-back"));
  EXPECT_FALSE(sim::IsFlagOption("model"));
}

class ScenarioFile : public ::testing::Test {
protected:
  // gtest builds a new fixture object for each test, so each test has a folder of its own.
  tq::test::TempDir dir_;
};

TEST_F(ScenarioFile, AppliesKeysCommentsQuotesAndFlags) {
  const std::string path = dir_ / "scenario.txt";
  // Each line tries one freedom of the format: a comment ending in CR LF, an empty line, leading
  // blanks, spaces around the equals sign or none, quotes, a repeated key and a flag without a
  // value.
  tq::test::WriteFile(path, "# a scanner that got stuck at old versions\r\n"
                            "\n"
                            "  model = RV-38T/LM\n"
                            "fw1-version = \"V14 \"\n"
                            "fw1-sum=ABCD\n"
                            "fault = error:Q1@line:3\n"
                            "fault = nak:1@name:PD1\n"
                            "never-come-back\n");
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::LoadScenario(path, o, &error)) << error;
  // The quotes keep the trailing space, without which the version would have three characters and
  // be refused.
  EXPECT_EQ(o.firmware[0].version, "V14 ");
  EXPECT_EQ(o.firmware[0].sum, "ABCD");
  EXPECT_EQ(o.restart, sim::RestartPolicy::kNever);
  // A repeated fault key adds to the list and keeps the file's order, which decides between faults
  // that match the same command.
  ASSERT_EQ(o.faults.size(), 2u);
  EXPECT_EQ(o.faults[0].resultChars, "Q1");
  EXPECT_EQ(o.faults[1].name, "PD1");
}

TEST_F(ScenarioFile, NamesTheFailingLine) {
  const std::string path = dir_ / "bad.txt";
  tq::test::WriteFile(path, "model = RV-38T/LM\nserial = short\n");
  sim::Options o;
  std::string error;
  EXPECT_FALSE(sim::LoadScenario(path, o, &error));
  EXPECT_NE(error.find("bad.txt:2:"), std::string::npos) << error;
  EXPECT_NE(error.find("serial"), std::string::npos) << error;

  tq::test::WriteFile(path, "restart-ms\n"); // a value option without a value
  EXPECT_FALSE(sim::LoadScenario(path, o, &error));
  EXPECT_NE(error.find("bad.txt:1:"), std::string::npos) << error;

  EXPECT_FALSE(sim::LoadScenario(dir_ / "missing.txt", o, &error));
}

} // namespace
