#include "tests/faults/support/fault_fixture.h"

#include "device/handle.h"
#include "platform/module.h"
#include "transport/handle_table.h"
#include "transport/tqcommio.h"
#include "update/download_run.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tq::test {

void FaultTest::SetUp() {
  // A sanitizer may start a helper thread with the first thread made; make
  // it exist before counting.
  std::thread([] {}).join();
  descriptors_ = OpenDescriptorCount();
  threads_ = ThreadIds();
  RuntimeDirTest::SetUp();
  context_ = std::make_unique<Context>();
  platform::MapModulePath(RecordingUser::kLogModule, dir_ / "rv38update.exe");
  context_->SetLogModule(RecordingUser::kLogModule);
}

void FaultTest::TearDown() {
  // The tool's own state first: nothing may still be open.
  EXPECT_EQ(TqDv_OpenCount(), 0) << "a device handle was left open";
  EXPECT_EQ(tqcommio::RecordCount(), 0u) << "a transport record was left open";
  context_.reset();
  platform::MapModulePath(RecordingUser::kLogModule, "");
  scanner_.reset();
  RuntimeDirTest::TearDown();
  // Sockets, in-use mutexes (flocked files) and the worker all show here.
  EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "a descriptor was left behind";
  EXPECT_EQ(ThreadsLeftBehind(threads_), 0) << "a thread was left behind";
}

void FaultTest::StartScanner(const std::vector<std::string>& options) {
  scanner_ = std::make_unique<SimProcess>(dir_ / "commands.log");
  ASSERT_TRUE(scanner_->Start(options)) << "rv38-sim did not start (TQ_BUILD_BIN?)";
}

FaultTest::Run FaultTest::RunUpdate(const std::function<void()>& whileRunning) {
  Run run;
  update::RunDevice device;
  EXPECT_EQ(TqDv_OpenSingle(device.connection), 0u);
  if (device.connection.open()) {
    TqDv_GetInfo(device.connection, &device.infoBefore);
  }
  RecordingUser user;
  std::mutex lock;
  std::condition_variable ended;
  std::optional<update::RunResult> result;
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    const update::RunResult r = update::DownloadRun(user, device).Run();
    std::lock_guard<std::mutex> guard(lock);
    result = r;
    ended.notify_all();
  });
  if (whileRunning) {
    whileRunning();
  }
  {
    // Far more than any fault here may take: a hang shows as a failure.
    std::unique_lock<std::mutex> guard(lock);
    const bool done = ended.wait_for(guard, std::chrono::seconds(60), [&] { return result.has_value(); });
    run.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(done) << "the worker did not return";
  }
  worker.join();
  if (result) {
    run.result = result->status;
  }
  EXPECT_FALSE(user.busy());
  run.statusTexts = user.statusTexts();
  run.boxes = user.boxes();
  return run;
}

} // namespace tq::test
