#include "framework/message_box.h"

#include <atomic>

namespace {
std::atomic<MessageBoxSink*> g_sink{nullptr};
}

MessageBoxSink* InstallMessageBoxSink(MessageBoxSink* sink) noexcept {
  return g_sink.exchange(sink, std::memory_order_acq_rel);
}

int MessageBoxA(CWnd* owner, const char* text, const char* caption, unsigned type) {
  if (MessageBoxSink* sink = g_sink.load(std::memory_order_acquire)) {
    return sink->Show(owner, text ? text : "", caption ? caption : "", type);
  }
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}
