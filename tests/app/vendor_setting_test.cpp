/*
 * Sets up settings files and command lines and checks which vendor id comes out, where it came
 * from and what a refusal says. The fixture tests write real files into the user's and the
 * system's settings folders and go through Resolve, which leaves the message of the latest call in
 * error_. One of them applies the id and reads it back from the transport. The last two tests need
 * no files: they hand argument arrays straight to the functions that find the switch and compare
 * it with the option.
 */
#include "app/context.h"
#include "app/vendor_setting.h"
#include "tests/support/temp_dir.h"
#include "transport/tqcommio.h"
#include "transport/vendor_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The vendor id in effect: the command line, else the user's settings file,
// else the machine's, else the build's; a malformed value is refused.
namespace {

using Source = VendorSetting::Source;

// Neither settings file exists when a test begins, so a test sees only the files it writes itself.
class VendorSettingTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    // The base fixture comes first, because configHome() and systemConfig() are its own and their
    // values go into the variables set below.
    RuntimeDirTest::SetUp();
    // The same folders on Windows, where the application data is the place.
    appData_ = std::make_unique<tq::test::ScopedEnv>("APPDATA", configHome());
    programData_ = std::make_unique<tq::test::ScopedEnv>("ProgramData", systemConfig());
  }
  void TearDown() override {
    // The overrides end in the reverse order of SetUp, before the base fixture takes down the
    // folders they name.
    programData_.reset();
    appData_.reset();
    RuntimeDirTest::TearDown();
  }

  // The paths are joined as plain strings with the platform's separator, because the tests compare
  // them with setting->file and search for them in messages, where a different spelling of the
  // same path would not match.
  std::string UserFile() const { return configHome() + Sep() + "rv38-update" + Sep() + "scanner.ini"; }
  std::string SystemFile() const { return systemConfig() + Sep() + "rv38-update" + Sep() + "scanner.ini"; }
  static std::string Sep() {
#if defined(_WIN32)
    return "\\";
#else
    return "/";
#endif
  }

  // Makes the parent folders first, so a test may write either file without preparing its place.
  static void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    tq::test::WriteFile(file, text);
  }

  // Without an argument it stands for a command line that names no id. Clearing error_ first means
  // that text found there afterwards comes from this call and not from an earlier one.
  std::optional<VendorSetting> Resolve(std::optional<std::string_view> option = std::nullopt) {
    error_.clear();
    return ResolveVendorSetting(option, &error_);
  }

  std::string error_;
  std::unique_ptr<tq::test::ScopedEnv> appData_;
  std::unique_ptr<tq::test::ScopedEnv> programData_;
};

// Sources are added from the weakest to the strongest and none is taken away, so each step shows
// the new one winning over all those still in place. The digits are read as hexadecimal: "1111"
// gives 0x1111.
TEST_F(VendorSettingTest, EachSourceInItsPrecedence) {
  auto setting = Resolve();
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->id, tqcommio::kBuildVendorId);
  EXPECT_EQ(setting->source, Source::kBuild);

  Write(SystemFile(), "[Usb]\nVendorId=1111\n");
  setting = Resolve();
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->id, 0x1111);
  EXPECT_EQ(setting->source, Source::kSystemFile);
  EXPECT_EQ(setting->file, SystemFile());

  Write(UserFile(), "[Usb]\nVendorId=2222\n");
  setting = Resolve();
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->id, 0x2222);
  EXPECT_EQ(setting->source, Source::kUserFile);
  EXPECT_EQ(setting->file, UserFile());

  // Both files are still there, yet the option wins. Since no file supplied the id, the file name
  // stays empty.
  setting = Resolve("ABCD");
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->id, 0xabcd);
  EXPECT_EQ(setting->source, Source::kOption);
  EXPECT_TRUE(setting->file.empty());
}

// The user's file is readable and well formed but has no [Usb] section, so the search goes on and
// the system's file decides.
TEST_F(VendorSettingTest, AFileWithoutTheKeyIsPassedOver) {
  Write(SystemFile(), "[Usb]\nVendorId=1111\n");
  Write(UserFile(), "[ErrorLog]\nEnable=0\n");
  auto setting = Resolve();
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->source, Source::kSystemFile);
}

// The next source might name another maker's device: a user's file that is
// there but says nothing certain stops the tool with a message naming it.
TEST_F(VendorSettingTest, AFileThatCannotBeReadOrLeavesTheValueInDoubtIsRefused) {
  // make puts the doubtful thing at the path it is given; said is a piece of the message that must
  // come back.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* said;
  };
  const Case cases[] = {
    {"folder", [](const std::string& f) { std::filesystem::create_directories(f); }, "読み取れません"},
    {"key twice", [](const std::string& f) { Write(f, "[Usb]\nVendorId=2222\nVendorId=3333\n"); },
     "'2222' と 3 行目の '3333'"},
    {"unclosed section", [](const std::string& f) { Write(f, "[Usb\nVendorId=2222\n"); }, "1 行目"},
    {"UTF-16", [](const std::string& f) { Write(f, std::string("\xFF\xFE[\0U\0s\0b\0]\0", 12)); }, "UTF-16"},
#if !defined(_WIN32)
    {"dangling link",
     [](const std::string& f) {
       // The folder must exist before the link can be made in it. The link's target is never
       // created, so the name is there but leads nowhere.
       std::filesystem::create_directories(std::filesystem::path(f).parent_path());
       std::filesystem::create_symlink(f + ".gone", f);
     },
     "読み取れません"},
#endif
  };
  // With a good system file at hand, passing over the user's file would succeed with 1111, so a
  // failed Resolve proves that the search stopped.
  Write(SystemFile(), "[Usb]\nVendorId=1111\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a folder, a file or a link here. remove_all copes with each
    // of them, and with nothing being there on the first round.
    std::filesystem::remove_all(UserFile());
    c.make(UserFile());
    EXPECT_FALSE(Resolve().has_value());
    EXPECT_NE(error_.find(UserFile()), std::string::npos) << error_;
    EXPECT_NE(error_.find(c.said), std::string::npos) << error_;
  }
}

#if !defined(_WIN32)
// The counterpart of the dangling link: here the target exists, so its 2222 counts, and the source
// is still the user's file.
TEST_F(VendorSettingTest, ASettingsFileKeptAsALinkIsRead) {
  Write(SystemFile(), "[Usb]\nVendorId=1111\n");
  const std::string kept = configHome() + "/dotfiles/scanner.ini";
  Write(kept, "[Usb]\nVendorId=2222\n");
  std::filesystem::create_directories(std::filesystem::path(UserFile()).parent_path());
  std::filesystem::create_symlink(kept, UserFile());
  const auto setting = Resolve();
  ASSERT_TRUE(setting.has_value()) << error_;
  EXPECT_EQ(setting->id, 0x2222);
  EXPECT_EQ(setting->source, Source::kUserFile);
}
#endif

TEST_F(VendorSettingTest, AMalformedValueIsRefusedNeverReplaced) {
  Write(SystemFile(), "[Usb]\nVendorId=1111\n");
  // The value is judged whole: "1a2bh" begins with four good digits and is refused all the same,
  // as is the "0x" prefix. The message has to quote the text as it was written.
  for (const char* bad : {"1a2", "0x1a2b", "1a2bh", "", "ｆｆｆｆ"}) {
    Write(UserFile(), std::string("[Usb]\nVendorId=") + bad + "\n");
    EXPECT_FALSE(Resolve().has_value()) << bad;
    EXPECT_NE(error_.find(UserFile()), std::string::npos) << error_;
    EXPECT_NE(error_.find(std::string("'") + bad + "'"), std::string::npos) << error_;
  }
  // The user's file still holds the last bad value, so finding 'xyz' in the message shows that the
  // option is judged before any file.
  EXPECT_FALSE(Resolve("xyz").has_value());
  EXPECT_NE(error_.find("'xyz'"), std::string::npos) << error_;
}

TEST_F(VendorSettingTest, AppliedToTheTransportOfTheContext) {
  Context context;
  Write(UserFile(), "[Usb]\nVendorId=1a2b\n");
  ASSERT_TRUE(ApplyVendorSetting(std::nullopt, &error_).has_value()) << error_;
  // This call takes no argument, so it can only report the id that ApplyVendorSetting left with
  // the transport.
  EXPECT_EQ(TqCommIo_VendorId(), 0x1a2b);
  EXPECT_NE(DescribeVendorSetting(*Resolve()).find("1a2b"), std::string::npos);
  EXPECT_NE(DescribeVendorSetting(*Resolve()).find(UserFile()), std::string::npos);
}

// The result is the text after the colon exactly as typed, with no check of its digits. A switch
// that stops at the colon still counts as given, while one without a colon, or with a longer name,
// is not this switch at all.
TEST(VendorIdSwitch, TheToolsOwnSwitchInAnyCaseTheLastOneCounting) {
  struct Case {
    std::vector<const char*> args;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"tool", "/VendorId:1a2b"}, "1a2b"},
      {{"tool", "/vendorid:ABCD", "/Sum"}, "ABCD"},
      {{"tool", "/VendorId:1111", "/VENDORID:2222"}, "2222"},
      {{"tool", "/VendorId:"}, ""},
      {{"tool", "/VendorId", "/VendorIdx:1", "VendorId:1"}, std::nullopt},
      {{"/VendorId:1a2b"}, std::nullopt}, // the program's own path
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VendorIdSwitch(static_cast<int>(c.args.size()), c.args.data()), c.value);
  }
}

// --vendor-id and /VendorId: (or two switches) that name different ids are
// refused; the same id in two spellings is one.
TEST(VendorIdAsked, SourcesOnTheCommandLineMustAgree) {
  // asked matters only where agreed is true; for a refused line the message is checked instead.
  struct Case {
    std::optional<std::string> option;
    std::vector<const char*> args;
    bool agreed;
    std::optional<std::string> asked;
  };
  // Ids are compared regardless of letter case, and the option's spelling is the one handed on:
  // "1a2b" beside "/VendorId:1A2B" gives "1a2b".
  const Case cases[] = {
      {std::nullopt, {"tool"}, true, std::nullopt},
      {"1a2b", {"tool"}, true, "1a2b"},
      {std::nullopt, {"tool", "/VendorId:1a2b"}, true, "1a2b"},
      {"1a2b", {"tool", "/VendorId:1A2B"}, true, "1a2b"},
      {"1a2b", {"tool", "/VendorId:3c4d"}, false, std::nullopt},
      {std::nullopt, {"tool", "/VendorId:1111", "/VENDORID:2222"}, false, std::nullopt},
      {std::nullopt, {"tool", "/VendorId:1111", "/vendorid:1111"}, true, "1111"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> asked;
    std::string error;
    const bool agreed =
        VendorIdAsked(c.option, static_cast<int>(c.args.size()), c.args.data(), &asked, &error);
    EXPECT_EQ(agreed, c.agreed) << c.args.back();
    if (agreed) {
      EXPECT_EQ(asked, c.asked) << c.args.back();
    } else {
      // In both refused cases the last argument is the one that contradicts what came before, and
      // the message must contain it whole.
      EXPECT_NE(error.find(c.args.back()), std::string::npos) << error;
    }
  }
}

} // namespace
