/*
 * Exercises both ends of the simulated connection in one process: the link as the scanner's side
 * and a platform device file as the client's. Serve makes the address appear, Connect opens it and
 * lets the link take the client, and the small read and write helpers move one message each and
 * check the outcome. The tests cover listing, message boundaries, time-outs, the last error left
 * behind, and how either side sees the other go. Except for the one test with a scanner thread,
 * both sides run on the test's own thread, so a message is sent before the other side waits for
 * it.
 */
#include "sim/link.h"

#include "platform/device_file.h"
#include "platform/device_interfaces.h"
#include "platform/last_error.h"
#include "platform/runtime_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

// The scanner's address, served by the system's link (a socket on Linux, a
// named pipe on Windows) and reached through the platform's device files, as
// the transport reaches it.
namespace tq::test {
namespace {

using platform::GENERIC_READ;
using platform::GENERIC_WRITE;
using platform::TransferResult;

// Carries the vendor and product pattern that the listing tests look for; the ending sets it apart
// from the stale entry made by hand below.
const std::string kScanner = std::string("usb#vid_") + TQ_USB_VENDOR_ID + "&pid_3005#sim";

// Learns when a read of the device file waits for the scanner.
class ReadWaits final : public platform::TransferWatch {
public:
  // Installs itself for its own lifetime and puts the previous watch back at the end. Copies are
  // ruled out because the installed pointer refers to this one object.
  ReadWaits() : previous_(platform::InstallTransferWatch(this)) {}
  ~ReadWaits() override { platform::InstallTransferWatch(previous_); }
  ReadWaits(const ReadWaits&) = delete;
  ReadWaits& operator=(const ReadWaits&) = delete;

  // Runs as part of the read under way, so it does no more than release the semaphore; waiting
  // writes are ignored.
  void Waiting(bool read) noexcept override {
    if (read) {
      waiting_.release();
    }
  }
  // Real-time wait until a read waits; false when none did within the limit.
  bool Await() { return waiting_.try_acquire_for(std::chrono::seconds(5)); }

private:
  // Starts at zero and keeps its count, so a read that waits before Await is called is not missed.
  std::counting_semaphore<> waiting_{0};
  platform::TransferWatch* previous_;
};

class LinkTest : public RuntimeDirTest {
protected:
  // Prepare sets the folder and name and has to come before Appear, which makes the address
  // reachable. A failure is recorded, but the link is returned either way.
  std::unique_ptr<sim::Link> Serve(const char* folder, const std::string& name) {
    auto link = sim::Link::Make();
    std::string error;
    EXPECT_TRUE(link->Prepare(folder, name, &error)) << error;
    EXPECT_TRUE(link->Appear(&error)) << error;
    return link;
  }

  // Opens the address as the transport does and lets the link take the client.
  std::unique_ptr<platform::DeviceFile> Connect(sim::Link& link, const std::string& path) {
    // The open has to succeed before the link accepts anyone, since AwaitClient runs afterwards on
    // the same thread.
    auto file = platform::OpenDeviceFile(path, GENERIC_READ | GENERIC_WRITE);
    EXPECT_TRUE(file) << path << ": error " << platform::GetLastError();
    EXPECT_EQ(link.AwaitClient(2000), sim::Link::Event::kConnected);
    return file;
  }

  // The result is cut to the count that Read reports, so an expected text also checks the
  // message's length, and zero bytes would not be lost.
  std::string ReadOne(platform::DeviceFile& file, platform::DWORD capacity,
                      TransferResult expected = TransferResult::kCompleted) {
    std::string buffer(capacity, '\0');
    platform::DWORD n = 0;
    EXPECT_EQ(file.Read(buffer.data(), capacity, &n, 2000, event_), expected);
    return buffer.substr(0, n);
  }

  void WriteOne(platform::DeviceFile& file, const std::string& message) {
    platform::DWORD n = 0;
    ASSERT_EQ(file.Write(message.data(), static_cast<platform::DWORD>(message.size()), &n, 2000, event_),
              TransferResult::kCompleted);
    EXPECT_EQ(n, message.size());
  }

  // A small capacity lets a test see how the scanner's side cuts a long command.
  std::string ReceiveOne(sim::Link& link, std::size_t capacity = 4096) {
    std::string buffer(capacity, '\0');
    std::size_t size = 0;
    EXPECT_EQ(link.Receive(buffer, &size, 2000), sim::Link::Event::kMessage);
    return buffer.substr(0, size);
  }

  static std::vector<std::string> Listed() {
    return platform::EnumerateVirtualInterfaces(platform::kStillImageInterfaceClass)
        .value_or(std::vector<std::string>{});
  }

  // Shared by the transfers of a test, which run one after another; the scanner thread sends
  // through the link and does not touch it.
  platform::TransferEvent event_ = platform::CreateTransferEvent();
};

TEST_F(LinkTest, PresentScannerIsListedUnderItsProductPatternUntilItDisappears) {
  auto link = Serve("devices", kScanner);
  EXPECT_EQ(Listed(), std::vector<std::string>{link->Address()});
  EXPECT_NE(link->Address().find(std::string("vid_") + TQ_USB_VENDOR_ID + "&pid_3005"), std::string::npos);
  link->Disappear();
  EXPECT_FALSE(link->Present());
  EXPECT_TRUE(Listed().empty());
  std::string error;
  // Appear works again after Disappear without another Prepare, and the address stays the same.
  ASSERT_TRUE(link->Appear(&error)) << error;
  EXPECT_EQ(Listed(), std::vector<std::string>{link->Address()});
}

TEST_F(LinkTest, EntryWithoutServerAndOtherRuntimeFoldersAreNotListed) {
  const auto devices = platform::RuntimeSubdir("devices");
  ASSERT_TRUE(devices);
  // An ordinary file where a scanner's entry would be, with nobody serving it: the name alone must
  // not get it listed.
  WriteFile(*devices + "/usb#vid_" + TQ_USB_VENDOR_ID + "&pid_3005#stale", "");
  EXPECT_TRUE(Listed().empty());

  auto link = Serve("devices", kScanner);
  TempDir other;
  ASSERT_NE(std::getenv("TQ_RUNTIME_DIR"), nullptr);
  // Declared outside the block so that the result is checked after the variable has its old value
  // back.
  std::vector<std::string> seenElsewhere;
  {
    const ScopedEnv elsewhere("TQ_RUNTIME_DIR", other.path());
    seenElsewhere = Listed();
  }
  EXPECT_TRUE(seenElsewhere.empty());
  EXPECT_EQ(Listed(), std::vector<std::string>{link->Address()});
}

TEST_F(LinkTest, SecondScannerAtTheSameAddressIsRefused) {
  auto first = Serve("devices", kScanner);
  auto second = sim::Link::Make();
  std::string error;
  // Prepare does not notice the clash; only Appear does. The refused link must also leave the
  // first one's entry in place, which the last check shows.
  ASSERT_TRUE(second->Prepare("devices", kScanner, &error)) << error;
  EXPECT_FALSE(second->Appear(&error));
  EXPECT_NE(error.find("another scanner already serves"), std::string::npos) << error;
  EXPECT_EQ(Listed(), std::vector<std::string>{first->Address()});
}

TEST_F(LinkTest, EachTransferCarriesOneMessage) {
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  // Both commands are written before either is received, so they must wait in order and must not
  // run together as they would in a byte stream.
  WriteOne(*file, "FV1");
  WriteOne(*file, "SN");
  EXPECT_EQ(ReceiveOne(*link), "FV1");
  EXPECT_EQ(ReceiveOne(*link), "SN");
  ASSERT_TRUE(link->Send(std::string("\x06") + "0"));
  ASSERT_TRUE(link->Send("FV00,V15 D1A2"));
  // The literal is split because a hex escape takes every hex digit that follows: "\x060" would be
  // a single character.
  EXPECT_EQ(ReadOne(*file, 64), "\x06"
                                "0");
  EXPECT_EQ(ReadOne(*file, 64), "FV00,V15 D1A2");
}

TEST_F(LinkTest, MessageLongerThanTheBufferIsCutAndTheRestDropped) {
  struct Case {
    platform::DWORD capacity;
    std::string expected;
  };
  // The full text has 13 characters, so the last case is the exact fit, where nothing is cut.
  const Case cases[] = {{1, "F"}, {4, "FV00"}, {13, "FV00,V15 D1A2"}};
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  for (const auto& c : cases) {
    ASSERT_TRUE(link->Send("FV00,V15 D1A2"));
    ASSERT_TRUE(link->Send("next"));
    // Cleared first, so that the check below sees only what this read leaves. Windows itself
    // reports ERROR_MORE_DATA for a cut pipe message.
    platform::SetLastError(platform::ERROR_SUCCESS);
    EXPECT_EQ(ReadOne(*file, c.capacity), c.expected) << c.capacity;
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS) << "a cut message is no error";
    EXPECT_EQ(ReadOne(*file, 64), "next") << c.capacity;
  }
  // And the other way: the scanner keeps what fits of a long command.
  WriteOne(*file, std::string(100, 'S'));
  WriteOne(*file, "MN");
  EXPECT_EQ(ReceiveOne(*link, 10), std::string(10, 'S'));
  EXPECT_EQ(ReceiveOne(*link), "MN");
}

TEST_F(LinkTest, ReadWithoutMessageTimesOutAndLeavesTheFileUsable) {
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  // The text, the count of 99 and the old error are markers: a timed-out read must set the count
  // to 0 and clear the error but leave the buffer alone.
  char buffer[8] = "unset";
  platform::DWORD n = 99;
  platform::SetLastError(platform::ERROR_GEN_FAILURE);
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &n, 30, event_), TransferResult::kTimedOut);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "unset");
  ASSERT_TRUE(link->Send("DI00,0"));
  EXPECT_EQ(ReadOne(*file, 64), "DI00,0");
}

TEST_F(LinkTest, ReadThatHadToWaitLeavesNoErrorBehind) {
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  // The answer comes while the read waits, as a scanner's NAK does; the
  // error log of the failure that follows shows the last error.
  ReadWaits waits;
  // Sending only after Await makes sure that the read found nothing and went through its waiting
  // path; an answer sent earlier could be picked up at once and test nothing new.
  std::thread scanner([&link, &waits] {
    EXPECT_TRUE(waits.Await());
    EXPECT_TRUE(link->Send(std::string("\x15") + "1"));
  });
  platform::SetLastError(platform::ERROR_SUCCESS);
  EXPECT_EQ(ReadOne(*file, 64), std::string("\x15") + "1");
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  // The thread holds references to link and waits, so it must end before they go out of scope.
  scanner.join();
}

TEST_F(LinkTest, EndedConnectionDeliversWhatWasSentThenBreaks) {
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  ASSERT_TRUE(link->Send("DD00"));
  // Disappear takes the address away and EndConnection ends the open connection. A message already
  // sent can still be read after both; only then do reads and writes fail.
  link->Disappear();
  link->EndConnection();
  EXPECT_EQ(ReadOne(*file, 64), "DD00");
  platform::DWORD n = 0;
  char buffer[8];
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &n, 2000, event_), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_BROKEN_PIPE);
  EXPECT_EQ(file->Write("ID", 2, &n, 2000, event_), TransferResult::kFailed);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_BROKEN_PIPE);
}

TEST_F(LinkTest, ClientClosingIsSeenByTheScanner) {
  auto link = Serve("devices", kScanner);
  auto file = Connect(*link, link->Address());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Close());
  std::string buffer(64, '\0');
  std::size_t size = 0;
  EXPECT_EQ(link->Receive(buffer, &size, 2000), sim::Link::Event::kClosed);
  // Lets go of the client that closed, before the link waits for the next one.
  link->EndConnection();
  // The next client is served.
  auto again = Connect(*link, link->Address());
  ASSERT_TRUE(again);
  WriteOne(*again, "HV");
  EXPECT_EQ(ReceiveOne(*link), "HV");
}

TEST_F(LinkTest, DummyDevicePathReachesTheSimulatedPipe) {
  auto link = Serve("pipe", "DammyBrantelDevice");
  // The path is written out and not taken from Address(), so the folder "pipe" and the name must
  // map to the Windows pipe path that a client uses.
  auto file = Connect(*link, "\\\\.\\pipe\\DammyBrantelDevice");
  ASSERT_TRUE(file);
  WriteOne(*file, "Disconnect");
  EXPECT_EQ(ReceiveOne(*link), "Disconnect");
}

TEST_F(LinkTest, WakeEndsAWaitForAClient) {
  auto link = Serve("devices", kScanner);
  // Wake comes before the wait and is remembered until then. It ends one wait only: the second
  // runs into its time limit.
  link->Wake();
  EXPECT_EQ(link->AwaitClient(2000), sim::Link::Event::kWoken);
  EXPECT_EQ(link->AwaitClient(10), sim::Link::Event::kTimedOut);
}

} // namespace
} // namespace tq::test
