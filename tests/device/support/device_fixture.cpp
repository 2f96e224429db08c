/*
 * Gives device layer tests a folder, context and log of their own, and turns what they logged into
 * text that can be compared. SetUp goes from folder to module mapping to context; TearDown closes
 * the connection and then undoes these in reverse. LogLines splits the log and masks its time
 * stamps, so a line can be held against StatusLine, which builds the same form from an operation,
 * status and name.
 */
#include "tests/device/support/device_fixture.h"

#include "platform/module.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace tq::test {

void DeviceLayerTest::SetUp() {
  RuntimeDirTest::SetUp();
  platform::MapModulePath(kLogModule, dir_ / "rv38update.exe");
  context_ = std::make_unique<Context>();
  context_->SetLogModule(kLogModule);
}

void DeviceLayerTest::TearDown() {
  // Closed while the log still goes to the test's folder.
  connection_ = TqDvConnection();
  context_.reset();
  platform::MapModulePath(kLogModule, "");
  RuntimeDirTest::TearDown();
}

std::string MaskStamp(const std::string& line) {
  // 'd' stands for a digit; every other character must match as it stands.
  static constexpr std::string_view kShape = "[#dddd/dd/dd dd:dd:dd.ddd]";
  if (line.size() < kShape.size()) {
    return line;
  }
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // isdigit is undefined for negative values, which a plain char above 0x7F can give.
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) {
      return line;
    }
  }
  return "[#STAMP]" + line.substr(kShape.size());
}

std::vector<std::string> DeviceLayerTest::LogLines() const {
  const std::string text = ReadFile(logPath());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // Text after the last CR LF is kept as a line, while a log that ends in CR LF adds no empty
    // one.
    if (end == std::string::npos) {
      lines.push_back(MaskStamp(text.substr(start)));
      break;
    }
    lines.push_back(MaskStamp(text.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> DeviceLayerTest::HistoryLines(const TqDvHandle& handle) {
  std::vector<std::string> lines;
  const CommHistory& history = handle.channel.history;
  for (int i = 0; i < history.Count(); ++i) {
    char line[CommHistory::kLineSize];
    history.FormatEntry(i, line);
    lines.emplace_back(line);
  }
  return lines;
}

TqDvConnection& DeviceLayerTest::OpenOrFail() {
  // EXPECT, as ASSERT needs a function that returns void; the test therefore goes on after a
  // failure, perhaps with a closed connection.
  EXPECT_FALSE(connection_.open());
  EXPECT_EQ(TqDv_OpenSingle(connection_), TQDV_STS_SUCCESS);
  EXPECT_TRUE(connection_.open());
  return connection_;
}

std::string StatusLine(const char* operation, TqStatus status, const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, "[#STAMP]%-32s:Status=0x%08x(%s): GetLastError=0x00000000", operation,
                status, name);
  return text;
}

} // namespace tq::test
