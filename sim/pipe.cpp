#include "platform/device_pipe.h"
#include "platform/win32/utf16.h"
#include "sim/link.h"

#include <algorithm>
#include <atomic>

#include <windows.h>

namespace sim {

namespace {

constexpr unsigned long kBufferSize = 64 * 1024;

unsigned long WaitMs(int timeoutMs) {
  return timeoutMs < 0 ? INFINITE : static_cast<unsigned long>(timeoutMs);
}

// An event handle, closed with its owner.
class OwnedEvent {
public:
  OwnedEvent() = default;
  ~OwnedEvent() { Reset(); }
  OwnedEvent(const OwnedEvent&) = delete;
  OwnedEvent& operator=(const OwnedEvent&) = delete;
  bool Make(bool manualReset) {
    Reset();
    handle_ = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    return handle_ != nullptr;
  }
  HANDLE get() const { return handle_; }

private:
  void Reset() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }
  HANDLE handle_ = nullptr;
};

std::string SystemMessage(const char* what, unsigned long err) {
  return std::string(what) + ": error " + std::to_string(err);
}

// The scanner as a message-mode named pipe. While present, one instance
// listens; a client that connects to it while another is served is turned
// away at once, as a second client of the socket is on Linux.
class PipeLink final : public Link {
public:
  ~PipeLink() override {
    EndConnection();
    Disappear();
  }

  bool Prepare(const char* folder, const std::string& name, std::string* error) override {
    const auto pipe = platform::VirtualPipeName(folder, name);
    const auto entry = platform::VirtualEntryPath(folder, name);
    if (!pipe || !entry) {
      return Fail(error, "cannot make the runtime folder");
    }
    pipeName_ = *pipe;
    entryPath_ = *entry;
    if (!wake_.Make(false) || !connectEvent_.Make(true) || !ioEvent_.Make(true)) {
      return Fail(error, SystemMessage("CreateEvent", ::GetLastError()));
    }
    return true;
  }

  std::string Address() const override { return pipeName_; }

  bool Appear(std::string* error) override {
    // Only the first instance proves that no other scanner has the name; an
    // instance of ours may still carry the last connection.
    const unsigned long first = appeared_ ? 0 : FILE_FLAG_FIRST_PIPE_INSTANCE;
    if (!appeared_ && platform::IsPipePresent(pipeName_)) {
      return Fail(error, "another scanner already serves " + pipeName_);
    }
    const HANDLE pipe = NewInstance(first);
    if (pipe == INVALID_HANDLE_VALUE) {
      const unsigned long err = ::GetLastError();
      if (err == ERROR_ACCESS_DENIED || err == ERROR_PIPE_BUSY) {
        return Fail(error, "another scanner already serves " + pipeName_);
      }
      return Fail(error, SystemMessage(("CreateNamedPipe " + pipeName_).c_str(), err));
    }
    listening_ = pipe;
    Listen();
    // The entry goes with its last handle, so a scanner that dies leaves none.
    HANDLE entry = CreateFileW(platform::Utf8ToUtf16(entryPath_).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
      const unsigned long err = ::GetLastError();
      CloseListening();
      if (err == ERROR_SHARING_VIOLATION) {
        return Fail(error, "another scanner already serves " + pipeName_);
      }
      return Fail(error, SystemMessage(("create " + entryPath_).c_str(), err));
    }
    entry_ = entry;
    appeared_ = true;
    present_.store(true);
    return true;
  }

  void Disappear() override {
    present_.store(false);
    if (entry_ != nullptr) {
      CloseHandle(entry_);
      entry_ = nullptr;
    }
    CloseListening();
  }

  bool Present() const override { return present_.load(); }

  Link::Event AwaitClient(int timeoutMs) override {
    if (listening_ == INVALID_HANDLE_VALUE) {
      Pause(timeoutMs);
      return Link::Event::kWoken;
    }
    const HANDLE waits[2] = {wake_.get(), connectEvent_.get()};
    const unsigned long w = WaitForMultipleObjects(2, waits, FALSE, WaitMs(timeoutMs));
    if (w == WAIT_TIMEOUT) {
      return Link::Event::kTimedOut;
    }
    if (w != WAIT_OBJECT_0 + 1) {
      return Link::Event::kWoken;
    }
    if (!ConnectFinished()) {
      Listen();
      return Link::Event::kWoken;
    }
    // The connected instance serves; a fresh one listens for the next client.
    conn_ = listening_;
    listening_ = INVALID_HANDLE_VALUE;
    ListenAgain();
    return Link::Event::kConnected;
  }

  Link::Event Receive(std::string& buffer, std::size_t* size, int timeoutMs) override {
    OVERLAPPED ov{};
    ov.hEvent = ioEvent_.get();
    ResetEvent(ov.hEvent);
    const auto capacity = static_cast<unsigned long>(std::min<std::size_t>(buffer.size(), kBufferSize));
    if (ReadFile(conn_, buffer.data(), capacity, nullptr, &ov)) {
      return Finished(&ov, size, false);
    }
    if (const unsigned long err = ::GetLastError(); err != ERROR_IO_PENDING) {
      // Over at once: cut short, or the connection is gone.
      return err == ERROR_MORE_DATA ? Finished(&ov, size, false) : Link::Event::kClosed;
    }
    for (;;) {
      HANDLE waits[3] = {ov.hEvent, wake_.get(), connectEvent_.get()};
      const unsigned long count = listening_ != INVALID_HANDLE_VALUE ? 3 : 2;
      const unsigned long w = WaitForMultipleObjects(count, waits, FALSE, WaitMs(timeoutMs));
      if (w == WAIT_OBJECT_0) {
        return Finished(&ov, size, true);
      }
      if (w == WAIT_OBJECT_0 + 2) {
        TurnAway();
        continue;
      }
      // Woken or out of time: the read ends here, unless a message came.
      CancelIo(conn_);
      unsigned long n = 0;
      if (GetOverlappedResult(conn_, &ov, &n, TRUE) || ::GetLastError() != ERROR_OPERATION_ABORTED) {
        return Finished(&ov, size, false);
      }
      return w == WAIT_TIMEOUT ? Link::Event::kTimedOut : Link::Event::kWoken;
    }
  }

  bool Send(std::string_view message) override {
    OVERLAPPED ov{};
    ov.hEvent = ioEvent_.get();
    ResetEvent(ov.hEvent);
    unsigned long n = 0;
    const auto length = static_cast<unsigned long>(message.size());
    if (WriteFile(conn_, message.data(), length, nullptr, &ov)) {
      return GetOverlappedResult(conn_, &ov, &n, FALSE) && n == length;
    }
    // Like a blocking send: it waits for room in the pipe.
    return ::GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(conn_, &ov, &n, TRUE) && n == length;
  }

  void EndConnection() override {
    // Closed without disconnecting: what the client has not read yet stays
    // readable, then it sees the end of the pipe.
    if (conn_ != INVALID_HANDLE_VALUE) {
      CloseHandle(conn_);
      conn_ = INVALID_HANDLE_VALUE;
    }
  }

  void Pause(int timeoutMs) override { WaitForSingleObject(wake_.get(), WaitMs(timeoutMs)); }
  void Wake() override { SetEvent(wake_.get()); }

private:
  static bool Fail(std::string* error, const std::string& message) {
    if (error) {
      *error = message;
    }
    return false;
  }

  // Starts waiting for a client on the listening instance.
  void Listen() {
    ResetEvent(connectEvent_.get());
    connectOv_ = OVERLAPPED{};
    connectOv_.hEvent = connectEvent_.get();
    if (ConnectNamedPipe(listening_, &connectOv_)) {
      SetEvent(connectEvent_.get());
      return;
    }
    const unsigned long err = ::GetLastError();
    if (err == ERROR_PIPE_CONNECTED) {
      // The client came before the wait began.
      connectedEarly_ = true;
      SetEvent(connectEvent_.get());
    } else if (err != ERROR_IO_PENDING) {
      SetEvent(connectEvent_.get()); // ConnectFinished reports it
      connectFailed_ = true;
    }
  }

  bool ConnectFinished() {
    if (connectedEarly_ || connectFailed_) {
      const bool ok = connectedEarly_;
      connectedEarly_ = connectFailed_ = false;
      if (!ok) {
        DisconnectNamedPipe(listening_);
      }
      return ok;
    }
    unsigned long n = 0;
    if (GetOverlappedResult(listening_, &connectOv_, &n, FALSE)) {
      return true;
    }
    DisconnectNamedPipe(listening_);
    return false;
  }

  // One more instance of the pipe; the first one also claims the name.
  HANDLE NewInstance(unsigned long first) const {
    return CreateNamedPipeW(
        platform::Utf8ToUtf16(pipeName_).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, nullptr);
  }

  // A fresh instance for the next client while one is served; when the
  // system has none to give, later clients find the pipe busy.
  void ListenAgain() {
    if (!present_.load()) {
      return; // away: nobody is to find the scanner
    }
    const HANDLE pipe = NewInstance(0);
    if (pipe != INVALID_HANDLE_VALUE) {
      listening_ = pipe;
      Listen();
    }
  }

  // A second client while one is served: disconnected at once.
  void TurnAway() {
    if (ConnectFinished()) {
      DisconnectNamedPipe(listening_);
    }
    Listen();
  }

  void CloseListening() {
    if (listening_ == INVALID_HANDLE_VALUE) {
      return;
    }
    if (!connectedEarly_ && !connectFailed_) {
      CancelIo(listening_);
      unsigned long n = 0;
      GetOverlappedResult(listening_, &connectOv_, &n, TRUE);
    }
    connectedEarly_ = connectFailed_ = false;
    CloseHandle(listening_);
    listening_ = INVALID_HANDLE_VALUE;
  }

  // The outcome of a read that is over (wait: not yet collected).
  Link::Event Finished(OVERLAPPED* ov, std::size_t* size, bool wait) {
    unsigned long n = 0;
    if (GetOverlappedResult(conn_, ov, &n, wait ? TRUE : FALSE)) {
      *size = n;
      return Link::Event::kMessage;
    }
    if (::GetLastError() != ERROR_MORE_DATA) {
      return Link::Event::kClosed;
    }
    // Longer than the buffer: the part that fits, the rest dropped.
    *size = n;
    DropRestOfMessage();
    return Link::Event::kMessage;
  }

  // The rest of a message is in the pipe already: no read of it waits.
  void DropRestOfMessage() {
    char rest[4096];
    for (;;) {
      OVERLAPPED more{};
      more.hEvent = ioEvent_.get();
      ResetEvent(more.hEvent);
      unsigned long got = 0;
      if (ReadFile(conn_, rest, sizeof rest, nullptr, &more)) {
        return;
      }
      unsigned long err = ::GetLastError();
      if (err == ERROR_IO_PENDING) {
        err = GetOverlappedResult(conn_, &more, &got, TRUE) ? ERROR_SUCCESS : ::GetLastError();
      }
      if (err != ERROR_MORE_DATA) {
        return;
      }
    }
  }

  std::string pipeName_;
  std::string entryPath_;
  OwnedEvent wake_;
  OwnedEvent connectEvent_;
  OwnedEvent ioEvent_;
  OVERLAPPED connectOv_{};
  bool connectedEarly_ = false;
  bool connectFailed_ = false;
  HANDLE listening_ = INVALID_HANDLE_VALUE;
  HANDLE conn_ = INVALID_HANDLE_VALUE;
  HANDLE entry_ = nullptr; // the entry file, held while present
  bool appeared_ = false;
  std::atomic<bool> present_{false};
};

} // namespace

std::unique_ptr<Link> Link::Make() {
  return std::make_unique<PipeLink>();
}

} // namespace sim
