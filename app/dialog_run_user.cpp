/*
 * Carries out on the main dialog what an update run asks of its user: it locks and frees the
 * buttons and the Close item, writes the status line, moves the bar and owns the message boxes.
 * Phases and the scanner's read-back are also handed to Tell. When a history is given, the write's
 * beginning, its read-back and its end are passed on to it.
 */
#include "app/dialog_run_user.h"

#include "app/dialog_ids.h"
#include "app/dialog_items.h"
#include "app/scanner_facts.h"
#include "app/session_history.h"
#include "app/status_box.h"
#include "app/status_line.h"
#include "app/version_columns.h"
#include "app/write_guard.h"
#include "diag/messages.h"
#include "framework/backend.h"
#include "framework/framework.h"
#include "resources/texts.h"

bool DialogRunUser::Confirm(const char* warning) {
  // Cancel is the default button, so Enter pressed by reflex refuses; only an explicit OK lets the
  // run go on.
  return MessageBoxA(&dialog_, warning, texts::kToolCaption, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) ==
         IDOK;
}

void DialogRunUser::SetControls(update::RunControls controls) {
  switch (controls) {
  case update::RunControls::Locked:
    EnableItem(dialog_, IDC_START, false);
    EnableItem(dialog_, IDC_EXIT, false);
    EnableClose(false);
    break;
  case update::RunControls::Restored:
    EnableClose(true);
    EnableItem(dialog_, IDC_START, true);
    EnableItem(dialog_, IDC_EXIT, true);
    // The focus moves only after the button is enabled, since a disabled control cannot take it.
    dialog_.GotoDlgCtrl(dialog_.GetDlgItem(IDC_START));
    break;
  // Unlike Restored, this leaves Start disabled, so a run that has ended is not started again from
  // this dialog, and the focus goes to Exit.
  case update::RunControls::Ended:
    EnableClose(true);
    EnableItem(dialog_, IDC_EXIT, true);
    dialog_.GotoDlgCtrl(dialog_.GetDlgItem(IDC_EXIT));
    break;
  }
}

void DialogRunUser::PhaseBegins(const tq::RunPhase& phase) {
  Tell(dialog_, phase);
  // The read-back has no line of its own: the last restart's stays.
  if (const char* text = tq::PhaseStatusText(phase)) {
    dialog_.SetDlgItemTextA(IDC_STATUS, text);
  }
}

void DialogRunUser::SetStatus(const char* text) {
  ShowStatusLine(dialog_, tq::StatusMeaning::Plain, text);
}

void DialogRunUser::Succeeded() {
  ShowStatusLine(dialog_, tq::StatusMeaning::Updated, texts::run::kSucceeded);
}

void DialogRunUser::ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) {
  Tell(dialog_, tq::ScannerRead{tq::ScannerMoment::After, ScannerFactsOf(devicePath, &info)});
}

void DialogRunUser::SetProgress(unsigned pos) {
  bar_.PostPos(static_cast<int>(pos));
}

void DialogRunUser::ShowError(const char* text) {
  MessageBoxA(&dialog_, text, texts::kToolCaption, MB_ICONERROR);
}

void DialogRunUser::ShowStatusMessage(const StatusMessage& message) {
  ShowStatusBox(message, &dialog_);
}

void DialogRunUser::ShowReadBack(const char* captionBefore, const char* captionAfter,
                                 const TQ_DV_INFO& info) {
  dialog_.SetDlgItemTextA(IDC_GROUP_BEFORE, captionBefore);
  dialog_.SetDlgItemTextA(IDC_GROUP_AFTER, captionAfter);
  ShowVersionsAfter(dialog_, info);
  if (history_ != nullptr) {
    history_->ReadBack(info);
  }
}

std::unique_ptr<update::RunGuard> DialogRunUser::GuardRun() {
  // Null means an unguarded run, for a user made without guardWrites.
  if (!guardWrites_) {
    return nullptr;
  }
  return std::make_unique<CWriteGuard>(logModule_, dialog_);
}

bool DialogRunUser::WriteBegins() {
  // Without a history there is nothing to record and the write may begin; with one, its answer
  // decides.
  return history_ == nullptr || history_->WritingBegins();
}

void DialogRunUser::WriteEnded(const update::RunResult& result) {
  if (history_ != nullptr) {
    // A damaged image stopped the run before its PD, a start not on record
    // before anything went out: no status to keep.
    history_->Ended(result.outcome,
                    result.outcome == tq::Outcome::DamagedImage || result.outcome == tq::Outcome::Unrecorded
                        ? std::nullopt
                        : std::optional<std::uint32_t>(result.status),
                    &result);
  }
}

void DialogRunUser::EnableClose(bool enable) {
  if (CMenu* menu = dialog_.GetSystemMenu(FALSE)) {
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
  }
}
