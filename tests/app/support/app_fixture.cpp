/*
 * Runs the tool's start-up from arguments to exit status against a headless backend and a
 * simulated scanner. A test first registers its dialog answers and starts the scanner if it needs
 * one, then calls RunTool, then reads the log lines and opened dialogs. Answers registered after
 * RunTool come too late, as it returns only when the run is over.
 */
#include "tests/app/support/app_fixture.h"

#include "app/dialog_ids.h"
#include "platform/module.h"

#include <cstdio>

namespace tq::test {

std::string text::GeneralError(unsigned status) {
  char code[32];
  // Pads to eight lowercase digits: 5 gives 0x00000005 and 0x20014A37 gives 0x20014a37.
  std::snprintf(code, sizeof code, "0x%08x", status);
  return std::string("異常が発生しました。\r\n"
                     "スキャナの電源を入れ直し、アプリケーションを再起動してください。\r\n"
                     "\r\n"
                     "  コード（") +
         code + "）";
}

void AppTest::SetUp() {
  RuntimeDirTest::SetUp();
  // The instance handle is the log module of /ErrLog: its files go here.
  platform::MapModulePath(platform::InstanceHandle(), dir_ / "rv38-update.exe");
}

void AppTest::TearDown() {
  scanner_.reset();
  platform::MapModulePath(platform::InstanceHandle(), "");
  RuntimeDirTest::TearDown();
}

int AppTest::RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> words{"rv38-update"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once words is complete, because a later insert could move the strings
  // and leave argv dangling.
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);
  CDownloaderApp app;
  return AfxWinMain(static_cast<int>(words.size()), argv.data(), backend_);
}

sim::Simulator& AppTest::StartScanner(sim::Options options) {
  scanner_ = std::make_unique<sim::Simulator>(std::move(options));
  std::string error;
  // A failed start is reported but does not end the test; the reference is returned either way.
  EXPECT_TRUE(scanner_->Start(&error)) << error;
  return *scanner_;
}

sim::Options CurrentScanner() {
  sim::Options o;
  o.firmware = {{{"V16 ", "E397"}, {"V13 ", "B073"}}};
  return o;
}

void AppTest::Agree() {
  backend_.Drive(IDD_LICENSE_DIALOG, [](HeadlessDialog& d) { d.Click(1); });
}

std::vector<std::string> AppTest::LogTexts() const {
  const std::string log = ReadFile(logPath());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty lines in the middle are kept, but a line end at the very end adds no extra empty line.
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      end = log.size();
    }
    std::string line = log.substr(start, end - start);
    // "[#yyyy/mm/dd hh:mm:ss.mmm]" is 26 characters.
    if (line.rfind("[#", 0) == 0 && line.size() >= 26 && line[25] == ']') {
      line.erase(0, 26);
    }
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

std::vector<unsigned> AppTest::OpenedDialogs() const {
  std::vector<unsigned> ids;
  for (const HeadlessEvent& e : backend_.Events(HeadlessEvent::Kind::Open)) {
    ids.push_back(e.dialog);
  }
  return ids;
}

} // namespace tq::test
