/*
 * Runs a modal dialog on the test's own thread, with no display, while a second thread works on
 * its controls, and checks what becomes of calls that cross over. The script given to Drive runs
 * inside DoModal: it clicks and types, and pumps the loop with RunUntil so that waiting calls get
 * their turn. Workers start from onStart, once the start button is clicked, so the window exists
 * by then. They are joined after DoModal returns, since their calls need the loop to make
 * progress.
 */
#include "framework/headless/headless_backend.h"
#include "platform/clock.h"
#include "platform/fake/virtual_clock.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Kind = HeadlessEvent::Kind;

class HeadlessThreadTest : public tq::test::RuntimeDirTest {
protected:
  platform::fake::VirtualClock clock;
  HeadlessBackend ui;
  // Declared after ui, so it is destroyed first and the backend is out of use before it goes.
  BackendScope scope{ui};
};

// A worker shaped like the update: it drives the controls and asks through a
// box owned by the dialog while the dialog's thread runs its modal loop.
void RunWorker(sample::UpdateDlg& dlg, std::atomic<bool>& done, std::vector<int>& answers,
               std::vector<std::thread::id>& boxThreads) {
  dlg.GetDlgItem(sample::kStart)->EnableWindow(FALSE);
  dlg.GetDlgItem(sample::kExit)->EnableWindow(FALSE);
  dlg.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Blocks the worker until the box is answered. The second button is the default, but a scripted
  // answer comes before it.
  answers.push_back(
      MessageBoxA(&dlg, "続けますか", "サンプル", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
  dlg.m_bBusy = true;
  for (int line = 1; line <= 50; ++line) {
    dlg.m_progress.SetPos(line * 2);
    platform::Sleep(500); // virtual: returns at once
  }
  dlg.SetDlgItemTextA(sample::kStatus, "終了しました");
  answers.push_back(MessageBoxA(&dlg, "失敗", "サンプル", MB_ICONERROR));
  // Adds 1 only if the owner has been enabled again after the box.
  answers.push_back(dlg.IsWindowEnabled() ? 1 : 0);
  answers.push_back(dlg.m_progress.GetPos());
  boxThreads.push_back(std::this_thread::get_id());
  dlg.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  dlg.GetDlgItem(sample::kExit)->EnableWindow(TRUE);
  dlg.GotoDlgCtrl(dlg.GetDlgItem(sample::kExit));
  dlg.m_bBusy = false;
  // Set last: a script that sees it knows that no call of this worker is still waiting.
  done = true;
}

TEST_F(HeadlessThreadTest, WorkerDrivesControlsAndBoxesWhileTheLoopRuns) {
  sample::UpdateDlg dlg;
  std::atomic<bool> done{false};
  std::vector<int> answers;
  std::vector<std::thread::id> workerIds;
  std::thread worker;
  dlg.onStart = [&](sample::UpdateDlg& d) {
    worker = std::thread([&] { RunWorker(d, done, answers, workerIds); });
  };
  // One answer is enough. The closing error box has only an OK button and takes nothing from the
  // script.
  ui.AnswerNext(IDOK);
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    ASSERT_TRUE(d.Click(sample::kStart));
    // The worker's calls wait for this loop; meanwhile the dialog refuses to end.
    ASSERT_TRUE(d.RunUntil([&] { return d.Pos(sample::kProgress) == 50; })) << ui.Dump();
    // At 50 the worker has made 25 of its 50 steps. Its next call waits until the loop is pumped
    // again, so the state checked here holds still.
    EXPECT_FALSE(d.Enabled(sample::kExit));
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Grayed);
    EXPECT_FALSE(d.Close());
    d.Key(DialogKey::Escape);
    EXPECT_FALSE(d.Ended());
    ASSERT_TRUE(d.RunUntil([&] { return done.load(); })) << ui.Dump();
    EXPECT_EQ(d.Text(sample::kStatus), "終了しました");
    EXPECT_EQ(d.Focus(), sample::kExit);
    EXPECT_FALSE(d.Enabled(sample::kStart));
    EXPECT_TRUE(d.Click(sample::kExit));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // answers and workerIds are plain vectors, so they may be read only after this join.
  worker.join();

  // The two boxes, then 1 for the enabled owner, then the last position, 50 * 2 = 100.
  EXPECT_EQ(answers, (std::vector<int>{IDOK, IDOK, 1, 100}));
  std::vector<HeadlessEvent> boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, 0);
  EXPECT_EQ(boxes[0].dialog, sample::kUpdateTemplate.id);
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_EQ(boxes[0].text, "続けますか");
  EXPECT_EQ(boxes[1].type, MB_ICONERROR);

  // Every progress step reached the bar, in order, after the confirmation box.
  std::vector<HeadlessEvent> events = ui.Events();
  // Starting from 0, the first change has to be 2 and each later one exactly 2 more, so a lost,
  // doubled or swapped step fails.
  int lastPos = 0;
  bool sawBox = false;
  int steps = 0;
  for (const HeadlessEvent& e : events) {
    if (e.kind == Kind::MessageBox) {
      sawBox = true;
    }
    if (e.kind == Kind::Change && e.change.kind == ChangeKind::Progress) {
      EXPECT_TRUE(sawBox);
      EXPECT_EQ(e.change.value, lastPos + 2);
      lastPos = e.change.value;
      ++steps;
    }
  }
  EXPECT_EQ(steps, 50);
  // 50 sleeps of 500 add up to 25000 on the virtual clock.
  EXPECT_EQ(clock.Elapsed(), 25000u);
}

TEST_F(HeadlessThreadTest, RefusedConfirmationUsesTheDefaultAnswer) {
  sample::UpdateDlg dlg;
  ui.SetDefaultAnswer(IDCANCEL);
  // -1 is no button's id, so it stands for "not answered yet".
  std::atomic<int> answer{-1};
  std::thread worker;
  dlg.onStart = [&](sample::UpdateDlg& d) {
    worker = std::thread([&] { answer = MessageBoxA(&d, "続けますか", "サンプル", MB_OKCANCEL); });
  };
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    d.Click(sample::kStart);
    ASSERT_TRUE(d.RunUntil([&] { return answer.load() != -1; }));
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  worker.join();
  EXPECT_EQ(answer.load(), IDCANCEL);
}

TEST_F(HeadlessThreadTest, CallWaitingWhenTheWindowGoesIsReleasedUnrun) {
  sample::UpdateDlg dlg;
  std::thread worker;
  std::atomic<bool> returned{false};
  dlg.onStart = [&](sample::UpdateDlg& d) {
    worker = std::thread([&] {
      d.SetDlgItemTextA(sample::kStatus, "遅すぎ");
      // Reached only if the waiting call is let go. A call left blocked would hang the join below.
      returned = true;
    });
  };
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    d.Click(sample::kStart);
    // Wait until the worker's call is queued, then end without running it.
    ASSERT_TRUE(d.dialog().WaitForCalls(std::chrono::seconds(20)));
    d.Key(DialogKey::Escape);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  worker.join();
  EXPECT_TRUE(returned);
  // The last state outlives the window. The first text is still there, so the worker's call was
  // dropped and not run late.
  EXPECT_EQ(ui.LastState(sample::kUpdateTemplate.id)->Find(sample::kStatus)->text, "準備");
}

TEST_F(HeadlessThreadTest, CallsAfterTheEndDoNothingAndBoxesFail) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [](HeadlessDialog& d) { d.Key(DialogKey::Escape); });
  dlg.DoModal();
  std::size_t before = ui.Events().size();
  // From another thread, calls on an ended dialog return empty results at once: 0, null, and for
  // the box 0, which is no button's id.
  std::thread late([&] {
    dlg.SetDlgItemTextA(sample::kStatus, "x");
    EXPECT_EQ(dlg.m_progress.SetPos(5), 0);
    EXPECT_EQ(dlg.GetDlgItem(sample::kStatus), nullptr);
    EXPECT_EQ(MessageBoxA(&dlg, "x", "y", MB_OK), 0);
  });
  late.join();
  EXPECT_EQ(ui.Events().size(), before);
  // On the dialog's own thread a box whose owner is gone is shown without owner.
  EXPECT_EQ(MessageBoxA(&dlg, "x", "y", MB_OK), IDOK);
  // Just the box from this thread was recorded; the one from the late thread left no event.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].owner, -1);
}

TEST_F(HeadlessThreadTest, EndDialogFromTheWorkerEndsTheLoop) {
  sample::UpdateDlg dlg;
  std::thread worker;
  dlg.onStart = [&](sample::UpdateDlg& d) { worker = std::thread([&] { d.EndDialog(7); }); };
  ui.Drive(sample::kUpdateTemplate.id, [](HeadlessDialog& d) {
    d.Click(sample::kStart);
    // Pumps the loop until the worker's EndDialog has been carried out; its 7 then comes back from
    // DoModal.
    EXPECT_TRUE(d.RunUntilEnded());
  });
  EXPECT_EQ(dlg.DoModal(), 7);
  worker.join();
}

} // namespace
