#include "tests/faults/support/fault_fixture.h"

#include "device/handle.h"
#include "device/library.h"
#include "device/log_module.h"
#include "framework/framework.h"
#include "platform/module.h"
#include "resources/resource_ids.h"
#include "tests/update/support/update_fixture.h"
#include "transport/handle_table.h"
#include "transport/tqcommio.h"

#include <thread>

namespace tq::test {

void FaultTest::SetUp() {
  // A sanitizer may start a helper thread with the first thread made; make
  // it exist before counting.
  std::thread([] {}).join();
  descriptors_ = OpenDescriptorCount();
  threads_ = ThreadIds();
  RuntimeDirTest::SetUp();
  scope_ = std::make_unique<BackendScope>(ui_);
  platform::MapModulePath(TestUpdateDialog::kLogModule, dir_ / "rv38update.exe");
  TqCommIo_Initialize(TestUpdateDialog::kLogModule);
  TqDv_Initialize(TestUpdateDialog::kLogModule);
}

void FaultTest::TearDown() {
  // The tool's own state first: nothing may still be open.
  EXPECT_EQ(TqDv_OpenCount(), 0) << "a device handle was left open";
  EXPECT_EQ(tqcommio::RecordCount(), 0u) << "a transport record was left open";
  TqDv_Terminate();
  TqDv_SetLogModule(platform::kNoModule);
  TqCommIo_Initialize(platform::kNoModule);
  platform::MapModulePath(TestUpdateDialog::kLogModule, "");
  scanner_.reset();
  scope_.reset();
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
  TestUpdateDialog dlg;
  ui_.AnswerNext(IDOK);
  ui_.Drive(kTestDialogId, [&](HeadlessDialog& d) {
    EXPECT_EQ(dlg.OpenStatus(), 0u);
    EXPECT_TRUE(d.Click(IDC_START));
    const auto start = std::chrono::steady_clock::now();
    if (whileRunning) {
      whileRunning();
    }
    // Far more than any fault here may take: a hang shows as a failure.
    const bool done = d.RunUntil([&] { return dlg.Done(); }, std::chrono::seconds(60));
    run.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(done) << "the worker did not return";
    if (!done) {
      return;
    }
    run.result = dlg.Result();
    EXPECT_FALSE(dlg.Busy());
    d.Key(DialogKey::Escape);
    EXPECT_TRUE(d.Ended());
  });
  dlg.DoModal();
  dlg.JoinWorker();
  for (const UiChange& c : ui_.Changes(ChangeKind::Text, IDC_STATUS)) {
    run.statusTexts.push_back(c.text);
  }
  run.boxes = ui_.MessageBoxes();
  return run;
}

} // namespace tq::test
