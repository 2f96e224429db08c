/*
 * Drives opens against sockets that stand for devices and checks the status, the caller's handle
 * and type, the peer that was reached, and what is left in the log, the handle table and the
 * in-use names. HasPendingConnection tells whether an open got as far as a device; Accept takes
 * that connection so that data can pass. Another program in the way is played by a NamedMutex held
 * in the test or by an error scripted in FakeDevices, and the length of the retries is read from
 * the fixture's clock. Handles that were opened are closed again before their test ends.
 */
#include "platform/device_interfaces.h"
#include "platform/fake/fake_device.h"
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "tests/transport/support/transport_fixture.h"
#include "transport/device_types.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace {

using tq::test::DevicePeer;
using tq::test::DevicesDir;
using tq::test::StillImageName;
using tq::test::TransportLine;

constexpr char kOpen[] = "TqCommIo_OpenDevice";

class OpenTest : public tq::test::TransportTest {
protected:
  // A handle that must never be written by a failed open.
  TQIO_HANDLE untouched() const { return reinterpret_cast<TQIO_HANDLE>(0x1234); }

  // The path of an RV-38 scanner's socket. The names differ only in `where`, which therefore sets
  // the enumeration order: "1-1" comes before "1-2".
  std::string Scanner(std::string_view where) { return DevicesDir() + "/" + StillImageName("3005", where); }
};

TEST_F(OpenTest, NoScannerGivesNoneDeviceWithoutLogLine) {
  // The marker is not null, so a failed open that stored null in the handle would be noticed too.
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;
  // Devices of other products and other families do not count.
  DevicePeer other(DevicesDir() + "/" + StillImageName("2000", "1-1"));

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_NONE_DEVICE);
  EXPECT_EQ(handle, untouched());
  EXPECT_EQ(type, TQIO_DEVICE_RV38);
  EXPECT_TRUE(LogLines().empty());
  // The other product was passed over by its name, without a connection being made to it.
  EXPECT_FALSE(other.HasPendingConnection());
  ExpectNothingHeld(TQIO_DEVICE_RV38);
}

TEST_F(OpenTest, OpensTheScannerAndReportsItsType) {
  DevicePeer scanner(Scanner("1-2"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(type, TQIO_DEVICE_RV38);
  EXPECT_TRUE(scanner.Accept());
  EXPECT_EQ(tqcommio::RecordCount(), 1u);
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  // Checks the name made from the device's path as well as the one made from its model.
  ExpectNothingHeld(TQIO_DEVICE_RV38, scanner.path());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(OpenTest, ModelMutexHeldElsewhereGivesUsedDeviceAfterOneSecondOfRetries) {
  DevicePeer scanner(Scanner("1-2"));
  // Another program of the family has the scanner.
  platform::NamedMutex other = platform::NamedMutex::Create("TqIoComm[RV-38T/LM]");
  // The name was free until now, so the refusal below is due to this test's mutex and not to one
  // left over.
  ASSERT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  int attempts = 0;
  clock_.OnSleep([&](platform::DWORD) { ++attempts; });
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_USED_DEVICE);
  EXPECT_EQ(clock_.Elapsed(), 1000u);
  // 50 waits of 20 ms make up the 1000 ms, after which the open gives up.
  EXPECT_EQ(attempts, 50);
  EXPECT_EQ(handle, untouched());
  EXPECT_FALSE(scanner.HasPendingConnection());
  EXPECT_TRUE(LogLines().empty());
  // Must come before the check below, which would otherwise find the test's own mutex.
  other.Close();
  ExpectNothingHeld(TQIO_DEVICE_RV38, scanner.path());
}

TEST_F(OpenTest, OpenSucceedsWhenTheOtherProgramLetsGoDuringTheRetries) {
  DevicePeer scanner(Scanner("1-2"));
  platform::NamedMutex other = platform::NamedMutex::Create("TqIoComm[RV-38T/LM]");
  // The hook runs after the clock has moved on. With waits of 20 ms the fifteenth ends at 300 ms,
  // the mutex goes, and the next try succeeds without another wait, hence exactly 300 at the end.
  clock_.OnSleep([&](platform::DWORD) {
    if (clock_.Elapsed() >= 300) {
      other.Close();
    }
  });
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_EQ(clock_.Elapsed(), 300u);
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(OpenTest, SecondOpenInTheSameProcessIsRefusedWhileTheFirstIsOpen) {
  DevicePeer scanner(Scanner("1-2"));
  TQIO_HANDLE first = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;
  ASSERT_EQ(TqCommIo_OpenDevice(&first, &type), TQDV_STS_SUCCESS);

  TQIO_HANDLE second = untouched();
  // The in-use names hold within one process too, so a second open is treated like one from
  // another program and uses up the full second of retries.
  EXPECT_EQ(TqCommIo_OpenDevice(&second, &type), TQIO_STS_USED_DEVICE);
  EXPECT_EQ(second, untouched());
  EXPECT_EQ(clock_.Elapsed(), 1000u);
  // The refused open gave its own record back; only the first one's is left.
  EXPECT_EQ(tqcommio::RecordCount(), 1u);

  // The first handle is unharmed, and after closing it the device opens again.
  ASSERT_TRUE(scanner.Accept());
  // The length goes in through a pointer, so it needs a variable of its own.
  std::uint32_t n = 3;
  EXPECT_EQ(TqCommIo_SendData(first, "abc", &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(scanner.Receive(), "abc");
  ASSERT_EQ(TqCommIo_CloseDevice(first), TQDV_STS_SUCCESS);
  ASSERT_EQ(TqCommIo_OpenDevice(&second, &type), TQDV_STS_SUCCESS);
  EXPECT_EQ(TqCommIo_CloseDevice(second), TQDV_STS_SUCCESS);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(OpenTest, OfTwoScannersTheFirstInEnumerationOrderWinsAndTheSecondIsRefused) {
  // Created before the one that should win, so the choice can only come from the order of the
  // names.
  DevicePeer later(Scanner("2-1"));
  DevicePeer first(Scanner("1-9"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_TRUE(first.HasPendingConnection());
  EXPECT_FALSE(later.HasPendingConnection());

  // Both share the model mutex.
  TQIO_HANDLE again = untouched();
  // The search does not move on to the free scanner: as long as one of the model is open, the
  // other is refused as well, and no connection to it is tried.
  EXPECT_EQ(TqCommIo_OpenDevice(&again, &type), TQIO_STS_USED_DEVICE);
  EXPECT_FALSE(later.HasPendingConnection());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(OpenTest, OpenAtAPathOpensOnlyThatScannerWhereverItStandsInTheOrder) {
  // Comes first in the order and would win an ordinary open.
  DevicePeer first(Scanner("1-1"));
  DevicePeer chosen(Scanner("1-2"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDeviceAt(&handle, &type, chosen.path().c_str()), TQDV_STS_SUCCESS);
  EXPECT_TRUE(chosen.HasPendingConnection());
  EXPECT_FALSE(first.HasPendingConnection());
  EXPECT_EQ(type, TQIO_DEVICE_RV38);
  ASSERT_NE(TqCommIo_DevicePath(handle), nullptr);
  EXPECT_EQ(std::string(TqCommIo_DevicePath(handle)), chosen.path());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  // The closed handle is no longer known, so asking for its path gives null instead of the old
  // text.
  EXPECT_EQ(TqCommIo_DevicePath(handle), nullptr);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(OpenTest, OpenAtAPathWhereNothingIsGivesNoneDeviceAndTouchesNoOtherScanner) {
  // The scanner being updated is away; another one has appeared meanwhile.
  const std::string away = Scanner("1-2");
  DevicePeer other(Scanner("1-1"));
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;

  // No fallback: the other scanner has the same type and is free, yet it is not taken in place of
  // the missing one.
  EXPECT_EQ(TqCommIo_OpenDeviceAt(&handle, &type, away.c_str()), TQIO_STS_NONE_DEVICE);
  EXPECT_EQ(handle, untouched());
  EXPECT_FALSE(other.HasPendingConnection());
  EXPECT_TRUE(LogLines().empty());
  ExpectNothingHeld(TQIO_DEVICE_RV38, other.path());

  // Once it is back at its path, it is the one opened.
  DevicePeer back(away);
  ASSERT_EQ(TqCommIo_OpenDeviceAt(&handle, &type, away.c_str()), TQDV_STS_SUCCESS);
  EXPECT_TRUE(back.HasPendingConnection());
  EXPECT_FALSE(other.HasPendingConnection());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(OpenTest, OpenAtANullPathIsAParameterError) {
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;
  EXPECT_EQ(TqCommIo_OpenDeviceAt(&handle, &type, nullptr), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(handle, untouched());
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
  // A parameter error is logged, unlike a search that finds nothing.
  EXPECT_EQ(LogLines().size(), 1u);
}

// A sharing violation (the interface held elsewhere) counts as in use: see
// discovery_test.cpp.
TEST_F(OpenTest, FileNotFoundGoesOnToTheNextIndexOtherErrorsEndTheSearch) {
  struct Case {
    platform::DWORD error;
    TqStatus status;
  };
  // Only the first scanner gets the error. When its file is not found, the search goes on and
  // opens the second; the other two errors end it with the second one untouched.
  const Case cases[] = {
      {platform::ERROR_FILE_NOT_FOUND, TQDV_STS_SUCCESS},
      {platform::ERROR_ACCESS_DENIED, TQIO_STS_EXECUTE_ERR},
      {platform::ERROR_GEN_FAILURE, TQIO_STS_EXECUTE_ERR},
  };
  DevicePeer refusing(Scanner("1-1"));
  DevicePeer next(Scanner("1-2"));
  // The log is not emptied between the cases, so the expected number of lines grows with each
  // failure: 0, then 1, then 2.
  std::size_t expectedLines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // New for each case, so no error is carried over from the one before.
    platform::fake::FakeDevices devices;
    devices.Add(refusing.path()).openError = c.error;
    TQIO_HANDLE handle = untouched();
    std::int32_t type = TQIO_DEVICE_RV38;

    ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), c.status);
    if (c.status == TQDV_STS_SUCCESS) {
      EXPECT_TRUE(next.Accept());
      EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
    } else {
      EXPECT_EQ(handle, untouched());
      EXPECT_FALSE(next.HasPendingConnection());
      ++expectedLines;
      ASSERT_EQ(LogLines().size(), expectedLines);
      // The line carries the device's own error code, while the caller only gets the general
      // status.
      EXPECT_EQ(LogLines().back(), TransportLine(kOpen, TQIO_STS_EXECUTE_ERR, c.error));
      ExpectNothingHeld(TQIO_DEVICE_RV38, refusing.path());
    }
  }
}

TEST_F(OpenTest, ADeviceThatAnotherProgramHasOpenIsInUseWithoutALine) {
  DevicePeer scanner(Scanner("1-1"));
  DevicePeer next(Scanner("1-2"));
  platform::fake::FakeDevices devices;
  devices.Add(scanner.path()).openError = platform::ERROR_BUSY;
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_USED_DEVICE);
  EXPECT_EQ(clock_.Elapsed(), 1000u); // retried, as for a mutex held elsewhere
  EXPECT_EQ(handle, untouched());
  // In use ends the search for this type: the second scanner is free but is not tried.
  EXPECT_FALSE(next.HasPendingConnection());
  EXPECT_TRUE(LogLines().empty());
  ExpectNothingHeld(TQIO_DEVICE_RV38, scanner.path());
}

TEST_F(OpenTest, TheProductPatternMatchesInEitherCase) {
  // As some drivers write the hardware id.
  std::string name = StillImageName("3005", "1-2");
  // Changes ASCII letters only, so digits and the signs between the parts stay as they are. The
  // folder in front keeps its case, or the socket would be made somewhere else.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  DevicePeer scanner(DevicesDir() + "/" + name);
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  // The path comes back as the device spells it; only the comparison ignores case.
  EXPECT_STREQ(TqCommIo_DevicePath(handle), scanner.path().c_str());
  EXPECT_TRUE(scanner.Accept());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(OpenTest, StaleSocketsPlainFilesAndOtherSocketTypesAreSkipped) {
  // This and the next two entries have names that match the scanner's pattern and sort before the
  // usable one, so the search meets each of them first and has to go on without an error or a log
  // line.
  DevicePeer stale(Scanner("1-1"));
  stale.StopListening();
  tq::test::WriteFile(Scanner("1-2"), "not a socket");
  DevicePeer stream(Scanner("1-3"), SOCK_STREAM);
  DevicePeer scanner(Scanner("1-4"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_TRUE(scanner.Accept());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(OpenTest, AnyTypeTriesTypesZeroToFourFirstAndEndsAtFive) {
  DevicePeer scanner(Scanner("1-2"));
  platform::fake::FakeDevices devices;
  // Type 0's link names are tried and not found.
  for (int i = 0; i < 16; ++i) {
    // These are \\.\UsbTqOmr0 to \\.\UsbTqOmr15, the full range of indexes for type 0.
    devices.Add("\\\\.\\UsbTqOmr" + std::to_string(i)).openError = platform::ERROR_FILE_NOT_FOUND;
  }
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_ANY;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  // The open replaces "any" with the type it found.
  EXPECT_EQ(type, TQIO_DEVICE_RV38);
  EXPECT_TRUE(scanner.Accept());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(OpenTest, AnyTypeWithNothingPresentGivesNoneDeviceAndLeavesTheTypeAlone) {
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_ANY;
  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_NONE_DEVICE);
  EXPECT_EQ(type, TQIO_DEVICE_ANY);
  EXPECT_EQ(handle, untouched());
  EXPECT_TRUE(LogLines().empty());
  // The search went through each of these types, so none of their names may stay held.
  for (std::int32_t t = 0; t <= 5; ++t) {
    ExpectNothingHeld(t);
  }
}

TEST_F(OpenTest, LinkNamesAreTriedForIndexesZeroToFifteen) {
  platform::fake::FakeDevices devices;
  // Only the last index exists, so the open succeeds only if the search gets that far. The
  // reference is used to read what happened to the device, and `devices` must outlive it.
  auto& last = devices.Add("\\\\.\\UsbTqOmr15");
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = 0;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  // Comparing the whole list also shows that the device was opened just once, for reading and
  // writing together.
  EXPECT_EQ(last.openAccess, std::vector<platform::DWORD>{platform::GENERIC_READ | platform::GENERIC_WRITE});
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  EXPECT_EQ(last.openFiles, 0);
}

TEST_F(OpenTest, PrivateClassDevicesAreFoundInTheirClassFolder) {
  struct Case {
    std::int32_t type;
    std::string_view interfaceClass;
  };
  // Types 1 and 3 are found by the folder named after their interface class. The device itself is
  // called 0001 and has no product id in its name.
  const Case cases[] = {{1, platform::PrivateInterfaceClass1()}, {3, platform::PrivateInterfaceClass2()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string folder = DevicesDir() + "/" + std::string(c.interfaceClass);
    std::filesystem::create_directories(folder);
    // Replaces whatever the process's file mode mask left, so that exactly the owner's rights
    // remain.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    DevicePeer device(folder + "/0001");
    TQIO_HANDLE handle = nullptr;
    std::int32_t type = c.type;

    ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
    EXPECT_TRUE(device.Accept());
    EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  }
}

TEST_F(OpenTest, BadArgumentsGiveParamErrorWithLogLineAndAllocateNothing) {
  struct Case {
    bool handle;
    bool type;
    std::int32_t value;
  };
  // A type above the range, one below it, a null handle pointer and a null type pointer. The last
  // two use type 5, which is valid, so the null pointer alone must cause the error.
  const Case cases[] = {{true, true, 6}, {true, true, -3}, {false, true, 5}, {true, false, 5}};
  DevicePeer scanner(Scanner("1-2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TQIO_HANDLE handle = untouched();
    std::int32_t type = c.value;
    EXPECT_EQ(TqCommIo_OpenDevice(c.handle ? &handle : nullptr, c.type ? &type : nullptr),
              TQIO_STS_PARAM_ERR);
    EXPECT_EQ(handle, untouched());
    EXPECT_EQ(type, c.value);
    EXPECT_EQ(tqcommio::RecordCount(), 0u);
  }
  // Bad arguments are refused at once, without a retry and without looking at the scanner that is
  // present.
  EXPECT_EQ(clock_.Elapsed(), 0u);
  EXPECT_FALSE(scanner.HasPendingConnection());
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (const auto& line : lines) {
    // Only the first 54 characters are compared, so what a line holds after them is left open.
    EXPECT_EQ(line.substr(0, 54), TransportLine(kOpen, TQIO_STS_PARAM_ERR, 0).substr(0, 54));
  }
}

TEST_F(OpenTest, MutexNamesTurnEveryBackslashIntoAnAtSign) {
  // Each of the four backslashes becomes an '@', so "\\.\pipe\" turns into "@@.@pipe@". The slash
  // in "RV-38T/LM" below stays as it is.
  EXPECT_EQ(tqcommio::InUseMutexName("\\\\.\\pipe\\DammyBrantelDevice"),
            "TqIoComm[@@.@pipe@DammyBrantelDevice]");
  EXPECT_EQ(tqcommio::InUseMutexName("RV-38T/LM"), "TqIoComm[RV-38T/LM]");
  EXPECT_EQ(tqcommio::InUseMutexName(tqcommio::ModelMutexText(TQIO_DEVICE_DUMMY)), "TqIoComm[DummyDevice]");

  // A path that differs only by '@' for '\' shares the path mutex.
  DevicePeer pipe(tq::test::PipeDir() + "/DammyBrantelDevice");
  // Only the path's name is taken; the model's, TqIoComm[DummyDevice], stays free. The open is
  // refused all the same, so it needs both.
  platform::NamedMutex holder = platform::NamedMutex::Create("TqIoComm[@@.@pipe@DammyBrantelDevice]");
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_DUMMY;
  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_USED_DEVICE);
  EXPECT_FALSE(pipe.HasPendingConnection());
  holder.Close();
  ExpectNothingHeld(TQIO_DEVICE_DUMMY, "\\\\.\\pipe\\DammyBrantelDevice");
}

TEST_F(OpenTest, ModelTableRowsAreTheFamiliesOfTypesZeroToFive) {
  // The position in the table is the type number, so the order of the rows matters. The whole row,
  // commas included, is the text that goes into the model's mutex name.
  const char* expected[] = {"PL-4100,PL-4700", "PL-62D/RA,PL-67D/RA", "PM-7200", "PN-400", "PQB-80",
                            "RV-38T/LM"};
  for (std::int32_t t = 0; t <= 5; ++t) {
    EXPECT_STREQ(tqcommio::kModelTable[t], expected[t]);
    EXPECT_EQ(tqcommio::ModelMutexText(t), expected[t]);
  }
  // Adjacent literals are joined by the compiler, so TQ_USB_VENDOR_ID has to be a string literal.
  // These checks hold while the vendor id of the build is the one in effect.
  EXPECT_EQ(tqcommio::ProductPattern(5), "vid_" TQ_USB_VENDOR_ID "&pid_3005");
  EXPECT_EQ(tqcommio::ProductPattern(4), "vid_" TQ_USB_VENDOR_ID "&pid_2002");
  EXPECT_EQ(tqcommio::ProductPattern(2), "vid_" TQ_USB_VENDOR_ID "&pid_2000");
}

TEST_F(OpenTest, TypeFourOpensItsThreeSocketsAndNotTheInterfaceItself) {
  const std::string base = DevicesDir() + "/" + StillImageName("2002", "1-3");
  DevicePeer interface(base);
  // The three sockets have fixed parts: \0 takes what is sent, \1 delivers what is received, and
  // \2 is only kept open.
  DevicePeer writes(base + "\\0");
  DevicePeer reads(base + "\\1");
  DevicePeer held(base + "\\2");
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = 4;

  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_FALSE(interface.HasPendingConnection());
  ASSERT_TRUE(writes.Accept());
  ASSERT_TRUE(reads.Accept());
  ASSERT_TRUE(held.Accept());

  std::uint32_t n = 4;
  EXPECT_EQ(TqCommIo_SendData(handle, "ping", &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(writes.Receive(), "ping");
  reads.Send("pong");
  char buf[8];
  // In: the room in the buffer, 8 bytes. Out: the number received, 4 for "pong", which is why the
  // text is built with n and not up to a zero byte.
  n = sizeof buf;
  EXPECT_EQ(TqCommIo_RecvData(handle, buf, &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "pong");
  EXPECT_FALSE(held.HasPacket());

  // Closing closes all three: each peer sees the end of its connection.
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  for (DevicePeer* p : {&writes, &reads, &held}) {
    EXPECT_EQ(p->Receive(100), std::nullopt) << p->path();
  }
}

TEST_F(OpenTest, TypeFourWithAMissingSocketClosesTheOthersAndGoesOn) {
  const std::string base = DevicesDir() + "/" + StillImageName("2002", "1-3");
  DevicePeer interface(base);
  DevicePeer writes(base + "\\0");
  DevicePeer reads(base + "\\1");
  // The \2 socket is missing here. An incomplete device counts as not found, so the result is
  // NONE_DEVICE and not an execution error.
  TQIO_HANDLE handle = untouched();
  std::int32_t type = 4;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_NONE_DEVICE);
  // The open has already let go of both connections, but they still wait to be accepted. Accepting
  // them shows that they were made, and the empty receives below that nothing was sent before they
  // ended.
  ASSERT_TRUE(writes.Accept());
  ASSERT_TRUE(reads.Accept());
  EXPECT_EQ(writes.Receive(100), std::nullopt);
  EXPECT_EQ(reads.Receive(100), std::nullopt);
  ExpectNothingHeld(4, base);
}

TEST_F(OpenTest, FullHandleTableGivesMemAllocErrorAndTheLowestFreeSlotIsReused) {
  std::vector<TqCommIoRecord*> taken;
  // Takes every slot, so that the next allocation has none left.
  for (std::size_t i = 0; i < tqcommio::kHandleSlots; ++i) {
    taken.push_back(tqcommio::AllocateRecord());
    ASSERT_NE(taken.back(), nullptr);
  }
  EXPECT_EQ(tqcommio::AllocateRecord(), nullptr);
  DevicePeer scanner(Scanner("1-2"));
  TQIO_HANDLE handle = untouched();
  std::int32_t type = TQIO_DEVICE_RV38;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_MEM_ALLOC_ERR);
  EXPECT_EQ(handle, untouched());
  // The table is full before any device is reached, so the scanner sees no connection.
  EXPECT_FALSE(scanner.HasPendingConnection());
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0].substr(0, 54), TransportLine(kOpen, TQIO_STS_MEM_ALLOC_ERR, 0).substr(0, 54));

  // Slot 3 is now the only free one, so the open below can succeed only by using it again.
  tqcommio::FreeRecord(taken[3]);
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_TRUE(tqcommio::IsOpenHandle(handle));
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    // Slot 3 was freed above, taken by the open and freed by its close; its old pointer must not
    // be freed a second time.
    if (i != 3) {
      tqcommio::FreeRecord(taken[i]);
    }
  }
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
}

TEST_F(OpenTest, DummyDeviceOpensThePipeForEveryIndex) {
  DevicePeer pipe(tq::test::PipeDir() + "/DammyBrantelDevice");
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_DUMMY;
  // The pipe has one fixed name for all indexes, so the first try already succeeds.
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_EQ(type, TQIO_DEVICE_DUMMY);
  EXPECT_TRUE(pipe.Accept());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);

  // Without the pipe the same path fails 16 times.
  pipe.StopListening();
  // Each index now fails on the same missing pipe. That counts as no device, so there is no log
  // line for any of the tries.
  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_NONE_DEVICE);
  EXPECT_TRUE(LogLines().empty());
}

} // namespace
