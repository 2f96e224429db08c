#include "framework/message_box.h"

#include "framework/cdialog.h"
#include "framework/state.h"
#include "platform/inert_text.h"

#include <atomic>
#include <string>

namespace {
int DefaultAnswer(unsigned type) {
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}
} // namespace

MessageBoxSink* InstallMessageBoxSink(MessageBoxSink* sink) noexcept {
  return FrameworkSlot().Current().sink.exchange(sink, std::memory_order_acq_rel);
}

int MessageBoxA(CWnd* owner, const char* text, const char* caption, unsigned type) {
  MessageBoxSink* sink = FrameworkSlot().Current().sink.load(std::memory_order_acquire);
  // What the box shows of a scanner's answers or a path cannot reorder it.
  std::string body = platform::InertText(text ? text : "", platform::LineBreaks::kAsGiven);
  std::string title = platform::InertText(caption ? caption : "", platform::LineBreaks::kAsGiven);
  auto show = [&](CWnd* shownOwner) {
    return sink ? sink->Show(shownOwner, body.c_str(), title.c_str(), type) : DefaultAnswer(type);
  };
  CDialog* dialog = owner ? owner->GetOwnerDialog() : nullptr;
  if (dialog == nullptr) {
    return show(owner);
  }
  // A box owned by a dialog is drawn on the dialog's thread, modal on it; the
  // caller waits for the answer. Its window gone, the box fails (0) when asked
  // from another thread and goes without owner on the dialog's own thread.
  int answer = 0;
  if (dialog->Call([&] { answer = show(owner); })) {
    return answer;
  }
  return dialog->OnDialogThread() ? show(nullptr) : 0;
}
