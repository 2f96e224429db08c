#pragma once

#include "app/context.h"
#include "tests/faults/support/leftovers.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/support/recording_user.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tq::test {

// A fault test in real time against the rv38-sim program, with the error log
// in the test's folder. Counts the process's descriptors and threads before
// and checks after the test that none was left behind, nor a device handle or
// a transport record.
class FaultTest : public RuntimeDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts rv38-sim with the options; fails the test otherwise.
  void StartScanner(const std::vector<std::string>& options = {});

  struct Run {
    std::optional<std::uint32_t> result; // nothing: the worker did not end
    std::chrono::milliseconds took{0};   // from the start to the worker's end
    std::vector<std::string> statusTexts;
    std::vector<RecordingUser::Box> boxes;
  };
  // The update procedure on a worker thread with a recording user (OK to the
  // warning) on the scanner opened as a front end does; `whileRunning` runs
  // on the test's thread right after the worker started.
  Run RunUpdate(const std::function<void()>& whileRunning = {});

  std::string logPath() const { return dir_ / "rv38update.log"; }
  std::string LogText() const { return ReadFile(logPath()); }

  std::unique_ptr<SimProcess> scanner_;

private:
  std::unique_ptr<Context> context_;
  int descriptors_ = 0;
  std::set<int> threads_;
};

} // namespace tq::test
