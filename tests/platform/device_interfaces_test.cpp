/*
 * Checks which sockets in the devices folder count as present device interfaces. Each test binds
 * sockets or plants other files there, then compares the enumerated paths with an exact, sorted
 * list. Still-image interfaces lie directly in the devices folder, while a private class has a
 * subfolder named after it. The Socket objects must stay alive during the enumeration, because
 * closing one ends its listening.
 */
#include "platform/device_interfaces.h"

#include "platform/runtime_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A bound Unix socket, listening or not.
class Socket {
public:
  // Without listen the name exists but refuses connections, like one left by a program that has
  // ended. Datagram sockets must pass false, as they cannot listen.
  Socket(const std::string& path, int type, bool listen) {
    fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    if (listen) {
      EXPECT_EQ(::listen(fd_, 1), 0);
    }
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

private:
  int fd_;
};

class DeviceInterfacesTest : public tq::test::RuntimeDirTest {
protected:
  // Asked afresh on each call, so a test that changes TQ_RUNTIME_DIR first gets the new folder.
  std::string Devices() { return platform::RuntimeSubdir("devices").value(); }
};

TEST_F(DeviceInterfacesTest, ListsListeningSeqpacketSocketsSortedBytewiseWithFullPaths) {
  const std::string d = Devices();
  // Made out of order, so the sorting has to be done by the enumeration. Bytewise, "A" (0x41)
  // precedes "b" (0x62), and 0xC3 comes last only if bytes compare as unsigned.
  Socket b(d + "/b", SOCK_SEQPACKET, true);
  Socket high(d + "/\xC3\xA9", SOCK_SEQPACKET, true); // sorts after every ASCII name
  Socket a(d + "/A", SOCK_SEQPACKET, true);
  // The names starting with "a-" would sort between "A" and "b", so one listed by mistake lands
  // inside the expected sequence.
  Socket stale(d + "/a-stale", SOCK_SEQPACKET, false);
  Socket stream(d + "/a-stream", SOCK_STREAM, true);
  Socket datagram(d + "/a-dgram", SOCK_DGRAM, false);
  tq::test::WriteFile(d + "/a-file", "x");
  fs::create_directory(d + "/a-folder");

  const auto paths = platform::EnumerateVirtualInterfaces(platform::kStillImageInterfaceClass);
  ASSERT_TRUE(paths.has_value());
  const std::vector<std::string> expected = {d + "/A", d + "/b", d + "/\xC3\xA9"};
  EXPECT_EQ(*paths, expected);
  // Present interfaces end with them (USB devices, if any, come first).
  const auto present = platform::EnumeratePresentInterfaces(platform::kStillImageInterfaceClass);
  ASSERT_TRUE(present.has_value());
  // Real USB devices of the machine may come first, so only the last three entries are compared;
  // the size check keeps end() - 3 inside the vector.
  ASSERT_GE(present->size(), 3u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), present->end() - 3));
}

TEST_F(DeviceInterfacesTest, PathsAreCanonicalEvenWhenTheRuntimeFolderIsNamedThroughALink) {
  fs::create_symlink(dir_.path(), dir_ / "link");
  ::setenv("TQ_RUNTIME_DIR", (dir_ / "link/./run").c_str(), 1);
  const std::string d = Devices();
  Socket s(d + "/dev", SOCK_SEQPACKET, true);
  const auto paths = platform::EnumerateVirtualInterfaces(platform::kStillImageInterfaceClass);
  ASSERT_TRUE(paths.has_value());
  ASSERT_EQ(paths->size(), 1u);
  // The variable names the folder through a link and a "." step; the path must come back with both
  // resolved, so that one device has one name.
  EXPECT_EQ(paths->front(), fs::canonical(runtimeDir()).string() + "/devices/dev");
}

TEST_F(DeviceInterfacesTest, PrivateClassesListOnlyTheirOwnFolder) {
  const std::string d = Devices();
  Socket image(d + "/image", SOCK_SEQPACKET, true);
  // The class folder does not exist yet: that is an empty list, not a failed enumeration.
  EXPECT_EQ(platform::EnumeratePresentInterfaces(platform::PrivateInterfaceClass1()),
            std::vector<std::string>{});

  const std::string folder = d + "/" + std::string(platform::PrivateInterfaceClass1());
  fs::create_directory(folder);
  // The mode left by create_directory depends on the umask, and a folder that others can write is
  // ignored, so it is set to the owner alone.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  Socket second(folder + "/2", SOCK_SEQPACKET, true);
  Socket first(folder + "/1", SOCK_SEQPACKET, true);
  const std::vector<std::string> expected = {folder + "/1", folder + "/2"};
  EXPECT_EQ(platform::EnumeratePresentInterfaces(platform::PrivateInterfaceClass1()), expected);
  EXPECT_EQ(platform::EnumeratePresentInterfaces(platform::PrivateInterfaceClass2()),
            std::vector<std::string>{});
  // The class folder is no still-image interface.
  EXPECT_EQ(platform::EnumerateVirtualInterfaces(platform::kStillImageInterfaceClass),
            std::vector<std::string>{d + "/image"});
}

TEST_F(DeviceInterfacesTest, ClassFolderThatOthersCanWriteIsIgnored) {
  const std::string folder = Devices() + "/" + std::string(platform::PrivateInterfaceClass2());
  fs::create_directory(folder);
  Socket s(folder + "/1", SOCK_SEQPACKET, true);
  // The socket inside listens and would be listed, so only the folder's mode can explain the empty
  // result.
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(platform::EnumeratePresentInterfaces(platform::PrivateInterfaceClass2()),
            std::vector<std::string>{});
}

TEST_F(DeviceInterfacesTest, ListeningTestTellsListenersFromOtherFiles) {
  const std::string d = Devices();
  Socket live(d + "/live", SOCK_SEQPACKET, true);
  Socket stale(d + "/stale", SOCK_SEQPACKET, false);
  tq::test::WriteFile(d + "/file", "");
  EXPECT_TRUE(platform::IsListeningSeqpacketSocket(d + "/live"));
  EXPECT_FALSE(platform::IsListeningSeqpacketSocket(d + "/stale"));
  // A regular file and a missing path simply answer false, like a socket without a listener.
  EXPECT_FALSE(platform::IsListeningSeqpacketSocket(d + "/file"));
  EXPECT_FALSE(platform::IsListeningSeqpacketSocket(d + "/missing"));
}

} // namespace
