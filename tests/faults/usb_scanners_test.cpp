// A real scanner's situations on the emulated USB bus (rv38-sim --usb), in
// real time: the vendor id from each of its sources, a node without access,
// several scanners (--device, --list), a scanner plugged in while the tool
// waits (--wait), and another scanner at the port after a restart.
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 240s;
// What the tool asks a scanner it opens, in order.
const std::vector<std::string> kInquiries{"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};

struct Ran {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Options that make a scanner report what the tool carries.
std::vector<std::string> Current(int firmware) {
  const TargetVersion& t = TargetVersionTable[0];
  const std::string n = std::to_string(firmware);
  return {"--fw" + n + "-version=" + (firmware == 1 ? t.firmware1Version : t.firmware2Version),
          "--fw" + n + "-sum=" + (firmware == 1 ? t.firmware1Sum : t.firmware2Sum)};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The commands of a simulator's log, without their numbers.
std::vector<std::string> Commands(const std::string& log) {
  std::vector<std::string> commands;
  const std::string text = ReadFile(log);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end;
    const std::string line = text.substr(start, end - start);
    commands.push_back(line.substr(line.find(' ') + 1));
    start = end + 1;
  }
  return commands;
}

// Whether any command writes (PD, FD, DD).
bool AnyWrite(const std::vector<std::string>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.starts_with("PD") || c.starts_with("FD") || c.starts_with("DD");
  });
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class UsbScanners : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    if (!Installed("/usr/bin/umockdev-run")) {
      TQ_SKIP_UNLESS_CI("umockdev is not installed");
    }
    // A copy of its own, so that its error log lies in the test's folder.
    fs::create_directories(dir_ / "bin");
    fs::copy_file(ProgramPath("rv38-update-cli"), Cli());
  }

  std::string Cli() const { return dir_ / "bin/rv38-update-cli"; }
  std::string ErrorLog() const { return ReadFile(dir_ / "bin/rv38-update-cli.log"); }

  // rv38-sim --usb with the options, logging to commands.log, running the
  // console tool with its arguments.
  Ran Run(const std::vector<std::string>& simOptions, const std::vector<std::string>& toolArgs) {
    std::vector<std::string> args{ProgramPath("rv38-sim"), "--usb", "--log=" + Log()};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    args.push_back("--");
    args.push_back(Cli());
    args.insert(args.end(), toolArgs.begin(), toolArgs.end());
    const std::string out = dir_ / ("out" + std::to_string(++runs_) + ".txt");
    const std::string err = dir_ / ("err" + std::to_string(runs_) + ".txt");
    Ran ran;
    ran.status = RunToEnd(args, {.out = out, .err = err}, kRunLimit);
    ran.out = ReadFile(out);
    ran.err = ReadFile(err);
    return ran;
  }

  std::string Log() const { return dir_ / "commands.log"; }

  // A scenario file for another scanner; its commands go to <name>.log.
  std::string Scenario(const std::string& name, const std::vector<std::string>& lines) {
    std::string text = "log = " + dir_ / (name + ".log") + "\n";
    for (const std::string& line : lines) {
      text += line + "\n";
    }
    const std::string file = dir_ / (name + ".scenario");
    WriteFile(file, text);
    return file;
  }

  void Settings(const std::string& base, const std::string& vendor) {
    fs::create_directories(base + "/rv38-update");
    WriteFile(base + "/rv38-update/scanner.ini", "[Usb]\nVendorId=" + vendor + "\n");
  }

  int runs_ = 0;
};

// The vendor id from each source in its precedence; without it the tool
// names the vendor id it found.
TEST_F(UsbScanners, AScannerOfAnotherVendorIsUsedOnlyWithTheSetting) {
  const std::vector<std::string> scanner = Join({"--vendor-id=abcd"}, Join(Current(1), Current(2)));
  const std::vector<std::string> tool{"--accept-terms", "--yes", "--json"};

  Ran ran = Run(scanner, Join(tool, {"/ErrLog"}));
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 1) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"no-scanner","exit":1,"status":539033602)")) << ran.out;
  EXPECT_TRUE(Has(
      ran.out, R"("problem":"other-vendor","device":"usb#vid_abcd&pid_3005#1-2","vendor":"abcd","hint":")"))
      << ran.out;
  EXPECT_TRUE(Has(ran.out, "--vendor-id=abcd")) << ran.out;
  EXPECT_TRUE(Commands(Log()).empty());
  EXPECT_TRUE(
      Has(ErrorLog(), std::string("]OnInitDialog - other vendor: vendor id abcd found, the setting is ") +
                          TQ_USB_VENDOR_ID + ", at usb#vid_abcd&pid_3005#1-2\r\n"))
      << ErrorLog();

  // The system's file, then the user's over it, then the option over both.
  Settings(systemConfig(), "abcd");
  ran = Run(scanner, tool);
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"nothing-to-do")")) << ran.out;

  Settings(configHome(), "1111");
  ran = Run(scanner, tool);
  EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("problem":"other-vendor")")) << ran.out;

  ran = Run(scanner, Join(tool, {"--vendor-id=ABCD"}));
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;

  Settings(configHome(), "abcd");
  Settings(systemConfig(), "1111");
  ran = Run(scanner, tool);
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"nothing-to-do")")) << ran.out;
  EXPECT_TRUE(AnyWrite(Commands(Log())) == false);
}

TEST_F(UsbScanners, TheSettingInEffectUpdatesTheScanner) {
  Settings(configHome(), "abcd");
  const Ran ran =
      Run(Join({"--vendor-id=abcd", "--restart-ms=300"}, Current(1)), {"--accept-terms", "--yes", "--json"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"({"event":"result","reason":"updated","exit":0})")) << ran.out;
}

TEST_F(UsbScanners, VersionAndListTellTheVendorIdAndItsSource) {
  Settings(systemConfig(), "1111");
  std::optional<int> status =
      RunToEnd({Cli(), "--version"}, {.out = dir_ / "v.txt", .err = dir_ / "v.err"}, 30s);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(ReadFile(dir_ / "v.txt"),
                  "USB ベンダー ID: 1111（" + systemConfig() + "/rv38-update/scanner.ini）"))
      << ReadFile(dir_ / "v.txt");

  // A malformed value is refused, never replaced by the next source.
  Settings(configHome(), "12345");
  status = RunToEnd({Cli(), "--accept-terms", "--json"}, {.out = dir_ / "b.txt", .err = dir_ / "b.err"}, 30s);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(
      ReadFile(dir_ / "b.txt").starts_with("{\"event\":\"result\",\"reason\":\"bad-setting\",\"exit\":2,"))
      << ReadFile(dir_ / "b.txt");
  // What standard error said, for a script too.
  EXPECT_TRUE(Has(ReadFile(dir_ / "b.txt"),
                  "\"message\":\"" + configHome() + "/rv38-update/scanner.ini の VendorId '12345'"))
      << ReadFile(dir_ / "b.txt");
  EXPECT_TRUE(Has(ReadFile(dir_ / "b.err"), configHome() + "/rv38-update/scanner.ini の VendorId '12345'"))
      << ReadFile(dir_ / "b.err");
  status =
      RunToEnd({Cli(), "--version", "--vendor-id=abcd"}, {.out = dir_ / "o.txt", .err = dir_ / "o.err"}, 30s);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(ReadFile(dir_ / "o.txt"), "USB ベンダー ID: abcd（コマンドラインで指定）"));
  status =
      RunToEnd({Cli(), "--version", "/VendorId:xyz"}, {.out = dir_ / "x.txt", .err = dir_ / "x.err"}, 30s);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(Has(ReadFile(dir_ / "x.err"), "ベンダー ID 'xyz' は使えません")) << ReadFile(dir_ / "x.err");
}

TEST_F(UsbScanners, ANodeWithoutAccessIsToldAsSuch) {
  AsOrdinaryUser(
      [&] {
        const Ran ran = Run({"--no-access"}, {"--accept-terms", "--yes", "--json"});
        ASSERT_TRUE(ran.status.has_value());
        EXPECT_EQ(*ran.status, 1) << ran.out << ran.err;
        EXPECT_TRUE(Has(ran.out, R"("reason":"failed","exit":1,"status":539033601)")) << ran.out;
        EXPECT_TRUE(Has(ran.out, std::string(R"("problem":"no-access","device":"usb#vid_)") +
                                     TQ_USB_VENDOR_ID +
                                     R"(&pid_3005#1-2","node":"/dev/bus/usb/001/002","hint":")"))
            << ran.out;
        EXPECT_TRUE(Has(ran.out, "を開く権限がありません")) << ran.out;
        EXPECT_TRUE(Has(ran.out, "udevadm trigger")) << ran.out;
        EXPECT_FALSE(Has(ran.out, "スキャナが接続されていません。正しく接続し")) << ran.out;
      },
      dir_.path());
}

TEST_F(UsbScanners, DeviceChoosesAmongTwoScanners) {
  const std::string second = Scenario("second", {"port = 3", "serial = SIM000002", "restart-ms = 300",
                                                 "fw1-version = \"V16 \"", "fw1-sum = E397"});
  // By serial number: only the second is written.
  Ran ran = Run({"--add-scanner=" + second}, {"--accept-terms", "--yes", "--json", "--device=SIM000002"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"updated")")) << ran.out;
  EXPECT_EQ(Commands(Log()), kInquiries) << "the first is only asked for its serial number";
  EXPECT_TRUE(AnyWrite(Commands(dir_ / "second.log")));

  // By path; an unknown one is refused before anything is sent.
  fs::remove(Log());
  ran = Run(
      {"--add-scanner=" + second, "--fw1-version=V16 ", "--fw1-sum=E397", "--fw2-version=V13 ",
       "--fw2-sum=B073"},
      {"--accept-terms", "--json", std::string("--device=usb#vid_") + TQ_USB_VENDOR_ID + "&pid_3005#1-2"});
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"nothing-to-do")")) << ran.out;
  fs::remove(Log());
  fs::remove(dir_ / "second.log");
  ran = Run({"--add-scanner=" + second}, {"--accept-terms", "--yes", "--json", "--device=SIM000099"});
  EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
  EXPECT_TRUE(
      Has(ran.out, R"("reason":"no-scanner","exit":1,"problem":"unknown-device","device":"SIM000099")"))
      << ran.out;
  EXPECT_FALSE(AnyWrite(Commands(Log())));
  EXPECT_FALSE(AnyWrite(Commands(dir_ / "second.log")));
}

TEST_F(UsbScanners, ListShowsEveryDeviceOfTheProductAndWritesNothing) {
  const std::string held = Scenario("held", {"port = 3", "claimed"});
  const std::string other = Scenario("other", {"port = 4", "vendor-id = 1a2b"});
  const std::string vid = TQ_USB_VENDOR_ID;
  Ran ran = Run({"--add-scanner=" + held, "--add-scanner=" + other}, {"--list", "--json"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 0) << ran.out << ran.err;
  // One event a device, in enumeration order (by path), then the result.
  std::vector<std::string> events = {
      R"({"event":"scanner","path":"usb#vid_1a2b&pid_3005#1-4","vendor":"1a2b","product":"3005","vendor-matches":false,"usable":false,"problem":"other-vendor"})",
      R"({"event":"scanner","path":"usb#vid_)" + vid + R"(&pid_3005#1-2","vendor":")" + vid +
          R"(","product":"3005","model":"RV-38T/LM","serial":"SIM000001","fw1-version":"V15 ","fw1-sum":"D1A2","fw2-version":"V12 ","fw2-sum":"A0B1","vendor-matches":true,"usable":true,"update-needed":true})",
      R"({"event":"scanner","path":"usb#vid_)" + vid + R"(&pid_3005#1-3","vendor":")" + vid +
          R"(","product":"3005","vendor-matches":true,"usable":false,"problem":"in-use"})"};
  std::sort(events.begin(), events.end());
  std::string expected;
  for (const std::string& e : events) {
    expected += e + "\n";
  }
  expected += R"({"event":"result","reason":"listed","exit":0,"vendor-id":")" + vid +
              R"(","vendor-source":"build"})"
              "\n";
  EXPECT_EQ(ran.out, expected);
  EXPECT_EQ(Commands(Log()), kInquiries);
  EXPECT_TRUE(Commands(dir_ / "held.log").empty());
  EXPECT_TRUE(Commands(dir_ / "other.log").empty());

  // The same for a person.
  ran = Run({"--add-scanner=" + held}, {"--list"});
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  for (const std::string& line :
       {"USB ベンダー ID: " + vid + "（ビルド時の既定値）", std::string("製品 3005 の USB 機器: 2 台"),
        "[1] usb#vid_" + vid + "&pid_3005#1-2（" + vid + ":3005）",
        std::string("    RV-38T/LM  シリアル番号 SIM000001"),
        std::string("    ファームウェア１: V15 （サム D1A2）"), std::string("    アップデートが必要です"),
        std::string("    使用中です（ほかのプログラムかドライバが使っています）"),
        std::string("結果: 一覧を表示しました（終了ステータス 0）。")}) {
    EXPECT_TRUE(Has(ran.out, line + "\n")) << line << "\n" << ran.out;
  }
}

// The holder named: rv38-sim keeps the node open as the other program, and
// usbfs is the interface's driver.
TEST_F(UsbScanners, AnInterfaceHeldByAnotherDriverIsInUse) {
  const Ran ran = Run({"--claimed"}, {"--accept-terms", "--yes", "--json", "/ErrLog"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 1) << ran.out << ran.err;
  const std::string path = std::string("usb#vid_") + TQ_USB_VENDOR_ID + "&pid_3005#1-2";
  const std::smatch found = [&] {
    std::smatch m;
    std::regex_search(ran.out, m, std::regex(R"re("holders":"rv38-sim \(pid (\d+)\)")re"));
    return m;
  }();
  ASSERT_FALSE(found.empty()) << ran.out;
  const std::string holder = "rv38-sim (pid " + found[1].str() + ")";
  EXPECT_TRUE(Has(ran.out, std::string(R"("reason":"scanner-in-use","exit":1,"status":539033614,)")))
      << ran.out;
  EXPECT_TRUE(Has(ran.out, R"("problem":"in-use","device":")" + path + R"(","holders":")" + holder +
                               R"(","driver":"usbfs","hint":")"))
      << ran.out;
  EXPECT_TRUE(Has(ran.out, "\\n使用中のもの: " + holder + "、ドライバ usbfs\"")) << ran.out;
  EXPECT_TRUE(Has(ran.out, "スキャナをほかのプログラムかドライバが使用中のため")) << ran.out;
  // The system's code of the refused claim (EBUSY) stays in the line.
  EXPECT_TRUE(Has(ErrorLog(), "]OnInitDialog - in use: held by another program or a driver "
                              "(GetLastError=0x00000020); open in " +
                                  holder + "; driver usbfs, at " + path + "\r\n"))
      << ErrorLog();
  EXPECT_TRUE(Commands(Log()).empty());
}

TEST_F(UsbScanners, WaitFindsAScannerPluggedInLater) {
  const Ran ran = Run(Join({"--plug-in-ms=2000"}, Join(Current(1), Current(2))),
                      {"--accept-terms", "--json", "--wait=60"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.err, "スキャナの接続を待っています（最長 60 秒、Ctrl-C で中止）")) << ran.err;
  EXPECT_TRUE(Has(ran.err, "スキャナが接続されました: usb#vid_")) << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"nothing-to-do")")) << ran.out;

  // A wait that ends first: the run goes on and finds nothing.
  const Ran early = Run({"--plug-in-ms=30000"}, {"--accept-terms", "--json", "--wait=1"});
  EXPECT_EQ(early.status, 1) << early.out << early.err;
  EXPECT_TRUE(Has(early.err, "待ち時間が過ぎました。")) << early.err;
  EXPECT_TRUE(Has(early.out, R"("reason":"no-scanner")")) << early.out;
}

// --wait --device=SERIAL waits for the scanner with that serial number: the
// one attached from the start carries another and is only asked for it
// (once while the tool waits, once more as it chooses), never written.
TEST_F(UsbScanners, WaitForASerialNumberPassesOverTheOtherScanner) {
  const std::string other = Scenario("other", {"port = 3", "serial = OTHER0001"});
  const Ran ran = Run({"--plug-in-ms=2000", "--serial=SIM000002", "--add-scanner=" + other},
                      {"--accept-terms", "--yes", "--json", "--wait=60", "--device=SIM000002"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.err, "スキャナの接続を待っています（最長 60 秒、Ctrl-C で中止）")) << ran.err;
  EXPECT_TRUE(
      Has(ran.err, "スキャナが接続されました: usb#vid_" + std::string(TQ_USB_VENDOR_ID) + "&pid_3005#1-2"))
      << ran.err;
  EXPECT_TRUE(Has(ran.out, R"("reason":"updated")")) << ran.out;
  EXPECT_TRUE(AnyWrite(Commands(Log())));
  const std::vector<std::string> asked = Commands(dir_ / "other.log");
  EXPECT_FALSE(AnyWrite(asked));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "SN"), 2) << ReadFile(dir_ / "other.log");
}

// Another scanner at the port after a restart: it receives nothing but the
// inquiries, and the run ends at once saying what became of the first one.
struct Swap {
  const char* name;
  std::vector<std::string> firstOptions; // the scanner being updated
  std::vector<std::string> otherLines;   // the one that comes back instead
  const char* states;                    // what the box says of the first one
};

void PrintTo(const Swap& s, std::ostream* os) {
  *os << s.name;
}

class SwapAtRestart : public UsbScanners, public ::testing::WithParamInterface<Swap> {};

TEST_P(SwapAtRestart, TheOtherScannerReceivesNoWrite) {
  const Swap& s = GetParam();
  const std::string other = Scenario("other", s.otherLines);
  const Ran ran = Run(Join({"--restart-ms=300", "--swap-in=" + other}, s.firstOptions),
                      {"--accept-terms", "--yes", "--json", "/ErrLog"});
  ASSERT_TRUE(ran.status.has_value());
  EXPECT_EQ(*ran.status, 1) << ran.out << ran.err;
  EXPECT_EQ(Commands(dir_ / "other.log"), kInquiries);
  EXPECT_TRUE(Has(ran.out, R"("reason":"other-scanner","exit":1,"log":")")) << ran.out;
  EXPECT_TRUE(Has(ran.out, R"("problem":"other-scanner","device":"usb#vid_)")) << ran.out;
  EXPECT_TRUE(Has(ran.out, "別のスキャナ")) << ran.out;
  EXPECT_TRUE(Has(ran.out, s.states)) << ran.out;
  EXPECT_TRUE(Has(ran.out, "最初のスキャナを接続し直して、アップデートをもう一度実行してください。"))
      << ran.out;
  EXPECT_TRUE(Has(ErrorLog(), "]DownloadThread - other scanner after the restart of firmware "))
      << ErrorLog();
  // The first scanner got its DD once: one image went in.
  const std::vector<std::string> first = Commands(Log());
  EXPECT_EQ(std::count(first.begin(), first.end(), "DD"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Restart, SwapAtRestart,
    ::testing::Values(
        Swap{"firmware1_other_serial",
             {},
             {"serial = OTHER0001"},
             "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。"},
        Swap{"firmware1_other_model",
             {},
             {"model = RV-40X/LM"},
             "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。"},
        Swap{"firmware2_other_serial",
             Current(1),
             {"serial = OTHER0001"},
             "ファームウェア１は書き込む必要がありません、ファームウェア２は書き込み済みです。"},
        Swap{"firmware2_other_model",
             {"--fw1-version=V16 ", "--fw1-sum=E397"},
             {"model = RV-40X/LM", "serial = OTHER0002"},
             "ファームウェア１は書き込む必要がありません、ファームウェア２は書き込み済みです。"}),
    [](const ::testing::TestParamInfo<Swap>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tq::test
