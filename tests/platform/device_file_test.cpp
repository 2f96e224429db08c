/*
 * Checks device files that are really Unix sequenced-packet sockets below the runtime folder. Peer
 * plays the device: it binds and listens, the test opens the path through OpenDevice, then Accept
 * takes the connection so that packets can pass both ways. Accept must precede Send and Receive,
 * as both use the accepted descriptor. Besides the transfers, the tests pin the result, byte count
 * and last error that callers see on time-out, hang-up, wrong direction and failed open.
 */
#include "platform/device_file.h"

#include "platform/device_socket.h"
#include "platform/last_error.h"
#include "platform/runtime_dir.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::GENERIC_READ;
using platform::GENERIC_WRITE;
using platform::TransferResult;

// A listening SOCK_SEQPACKET socket and the connection it accepted.
class Peer {
public:
  // addr starts zeroed and the copy stops one byte short, so sun_path stays terminated; a longer
  // path would be cut. The type is a parameter so that a test can offer a stream socket where a
  // packet socket is wanted.
  explicit Peer(const std::string& path, int type = SOCK_SEQPACKET) : path_(path) {
    listen_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    // The backlog lets a client connect before Accept is called; one test opens two files and
    // accepts neither.
    EXPECT_EQ(::listen(listen_, 2), 0);
  }
  ~Peer() {
    Hangup();
    StopListening();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Accept() {
    pollfd p{listen_, POLLIN, 0};
    // Waits at most a second, so a client that never connected fails the test instead of blocking
    // it in accept4.
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(conn_, 0);
  }
  void Send(const std::string& packet) {
    // MSG_NOSIGNAL turns a vanished client into a failed assertion; without it SIGPIPE could end
    // the whole test program.
    ASSERT_EQ(::send(conn_, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
  }
  // Takes one packet without waiting. Nothing queued, an error and a closed connection all come
  // back as an empty string.
  std::string Receive() {
    char buf[256];
    const ssize_t n = ::recv(conn_, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  void Hangup() {
    if (conn_ >= 0) {
      ::close(conn_);
      // -1 marks the descriptor as closed, so the destructor does not close it again after a test
      // has hung up itself.
      conn_ = -1;
    }
  }
  // Closing does not remove the name that bind made: the path stays behind with nobody listening,
  // which is how the stale device comes about.
  void StopListening() {
    if (listen_ >= 0) {
      ::close(listen_);
      listen_ = -1;
    }
  }

private:
  std::string path_;
  int listen_ = -1;
  int conn_ = -1;
};

class DeviceFileTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    devices_ = platform::RuntimeSubdir("devices").value();
  }

  std::unique_ptr<platform::DeviceFile> OpenDevice(const std::string& path, platform::DWORD access) {
    // Cleared first, so that an error code seen afterwards was set by this open and not left from
    // an earlier one.
    platform::SetLastError(0);
    return platform::OpenDeviceFile(path, access);
  }

  std::string devices_;
  platform::TransferEvent event_ = platform::CreateTransferEvent();
};

TEST_F(DeviceFileTest, DevicePathsNameSocketsBelowTheRuntimeFolder) {
  const std::string run = platform::RuntimeDir().value();
  struct Case {
    std::string path;
    std::optional<std::string> socket;
  };
  const Case cases[] = {
      {"\\\\.\\pipe\\DammyBrantelDevice", run + "/pipe/DammyBrantelDevice"},
      {"\\\\.\\UsbTqOmr3", run + "/devices/UsbTqOmr3"},
      {"/somewhere/else", "/somewhere/else"},
      {"\\\\.\\pipe\\..", std::nullopt},
      {"\\\\.\\pipe\\a/b", std::nullopt},
      {"\\\\.\\..", std::nullopt},
      {"\\\\.\\", std::nullopt},
      {"relative", std::nullopt},
      {"usb#vid_0000&pid_3005#1-1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SocketPathForDevice(c.path), c.socket) << c.path;
  }
}

TEST_F(DeviceFileTest, DevicesThatAreNotThereAreNotFound) {
  Peer stale(devices_ + "/stale");
  stale.StopListening();
  Peer stream(devices_ + "/stream", SOCK_STREAM);
  tq::test::WriteFile(devices_ + "/file", "");
  // Whatever the reason, the caller sees one error. The name of 120 letters cannot fit in
  // sun_path, which has 108 bytes on Linux.
  const std::string paths[] = {
      devices_ + "/missing",
      devices_ + "/stale",
      devices_ + "/stream",
      devices_ + "/file",
      "\\\\.\\UsbTqOmr0",
      "\\\\.\\pipe\\DammyBrantelDevice",
      "not a device path",
      devices_ + "/" + std::string(120, 'x'),
      // A type-4 suffix on a USB path leads nowhere.
      "usb#vid_0000&pid_2002#1-1\\0",
      "usb#vid_0000&pid_3005#9-9.9.9",
  };
  for (const auto& path : paths) {
    EXPECT_EQ(OpenDevice(path, GENERIC_READ | GENERIC_WRITE), nullptr) << path;
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND) << path;
  }
}

TEST_F(DeviceFileTest, PermissionProblemIsAccessDenied) {
  // Root passes over permission bits, so mode 0 would not keep it from connecting; hence the
  // ordinary user.
  tq::test::AsOrdinaryUser(
      [&] {
        Peer peer(devices_ + "/locked");
        ASSERT_EQ(::chmod((devices_ + "/locked").c_str(), 0), 0);
        EXPECT_EQ(OpenDevice(devices_ + "/locked", GENERIC_READ | GENERIC_WRITE), nullptr);
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
      },
      dir_.path());
}

TEST_F(DeviceFileTest, PacketsGoAndComeOneAtATime) {
  Peer peer(devices_ + "/dev");
  auto file = OpenDevice(devices_ + "/dev", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(file, nullptr);
  peer.Accept();

  platform::DWORD n = 0;
  // Both writes are made before the peer reads. On a byte stream they could arrive as "onetwo";
  // here each must stay a packet.
  ASSERT_EQ(file->Write("one", 3, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(file->Write("two", 3, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(peer.Receive(), "one");
  EXPECT_EQ(peer.Receive(), "two");

  peer.Send("long packet");
  peer.Send("short");
  char buf[8] = {};
  // A read takes one packet, and what does not fit is dropped: of the 11 bytes of "long packet" 4
  // arrive, and the next read starts at "short" instead of " packet".
  ASSERT_EQ(file->Read(buf, 4, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(std::string(buf, n), "long");
  ASSERT_EQ(file->Read(buf, sizeof buf, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(std::string(buf, n), "short");
  EXPECT_TRUE(file->Close());
}

TEST_F(DeviceFileTest, TimeOutTakesNothingAndSetsLastErrorZero) {
  Peer peer(devices_ + "/dev");
  auto file = OpenDevice(devices_ + "/dev", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(file, nullptr);
  peer.Accept();
  // The q's, the 99 and the 0x55 are marks: after the time-outs the buffer must be untouched,
  // while the count and the last error must both have become 0.
  char buf[4] = {'q', 'q', 'q', 'q'};
  platform::DWORD n = 99;
  platform::SetLastError(0x55);
  EXPECT_EQ(file->Read(buf, sizeof buf, &n, 0, event_), TransferResult::kTimedOut);
  EXPECT_EQ(file->Read(buf, sizeof buf, &n, 3, event_), TransferResult::kTimedOut);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, 4), "qqqq");
  peer.Send("late");
  // The packet sent after the time-outs arrives whole, so neither of the abandoned reads may still
  // be waiting to swallow it.
  ASSERT_EQ(file->Read(buf, sizeof buf, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(std::string(buf, n), "late");
}

TEST_F(DeviceFileTest, ClosedConnectionFailsBothDirections) {
  Peer peer(devices_ + "/dev");
  auto file = OpenDevice(devices_ + "/dev", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(file, nullptr);
  peer.Accept();
  peer.Hangup();
  char buf[4];
  platform::DWORD n = 99;
  EXPECT_EQ(file->Read(buf, sizeof buf, &n, 100, event_), TransferResult::kFailed);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_BROKEN_PIPE);
  // Writing after the hang-up must come back as a result; a raised SIGPIPE would end the test
  // program here.
  EXPECT_EQ(file->Write("x", 1, &n, 100, event_), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_BROKEN_PIPE);
}

TEST_F(DeviceFileTest, AFileOpenedForOneDirectionRefusesTheOther) {
  Peer peer(devices_ + "/dev");
  auto writeOnly = OpenDevice(devices_ + "/dev", GENERIC_WRITE);
  auto readOnly = OpenDevice(devices_ + "/dev", GENERIC_READ);
  ASSERT_NE(writeOnly, nullptr);
  ASSERT_NE(readOnly, nullptr);
  char buf[4];
  platform::DWORD n = 0;
  // With a time-out of 0 and nothing sent, a permitted read would report kTimedOut; kFailed with
  // access denied shows that the direction itself was refused.
  EXPECT_EQ(writeOnly->Read(buf, sizeof buf, &n, 0, event_), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(readOnly->Write("x", 1, &n, 0, event_), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
}

TEST_F(DeviceFileTest, DummyPipeIsTheSocketInThePipeFolder) {
  // Bound before the open, at the place where SocketPathForDevice puts the pipe name.
  Peer pipe(platform::RuntimeSubdir("pipe").value() + "/DammyBrantelDevice");
  auto file = OpenDevice("\\\\.\\pipe\\DammyBrantelDevice", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(file, nullptr);
  pipe.Accept();
  platform::DWORD n = 0;
  ASSERT_EQ(file->Write("Disconnect", 10, &n, 100, event_), TransferResult::kCompleted);
  EXPECT_EQ(pipe.Receive(), "Disconnect");
}

} // namespace
