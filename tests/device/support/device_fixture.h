#pragma once

#include "app/context.h"
#include "device/handle.h"
#include "device/tqdv.h"
#include "platform/types.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// A test of the device layer in its own runtime folder and its own context,
// with the transport's and the device layer's log module mapped to a file in
// the test's folder, so the error log lands in <temp>/rv38update.log. The
// fixture's connection is closed at the end, while the log is still the test's.
class DeviceLayerTest : public RuntimeDirTest {
protected:
  static constexpr platform::HMODULE kLogModule = 0x7e570000;

  void SetUp() override;
  void TearDown() override;

  std::string logPath() const { return dir_ / "rv38update.log"; }
  // The error log's lines (without line ends), time stamps replaced by "[#STAMP]".
  std::vector<std::string> LogLines() const;
  // The history's shown entries, rendered.
  static std::vector<std::string> HistoryLines(const TqDvHandle& handle);

  // Opens the scanner that the test has started into the fixture's
  // connection (which must be empty); fails the test otherwise.
  TqDvConnection& OpenOrFail();

  std::unique_ptr<Context> context_;
  TqDvConnection connection_;
};

// "[#2024/05/06 07:08:09.010]" at the start of a line becomes "[#STAMP]".
std::string MaskStamp(const std::string& line);

// The device layer's status line as MaskStamp leaves it, with last error 0.
std::string StatusLine(const char* operation, TqStatus status, const char* name);

} // namespace tq::test
