/*
 * Lists the interfaces of a class that are present: USB devices for the still-image class, then
 * virtual devices, which are socket files in the runtime folder. A socket file can outlast the
 * process that made it, so each is checked by device and inode number against the listening
 * sockets the kernel reports. If the kernel gives no answer, every socket file counts. An empty
 * list means that nothing was found, nullopt that the search itself failed.
 */
#include "platform/device_interfaces.h"

#include "platform/device_usb.h"
#include "platform/last_error.h"
#include "platform/runtime_dir.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr unsigned char kListenState = 10; // TCP_LISTEN, as the kernel reports Unix sockets too

using InodeKey = std::pair<std::uint64_t, std::uint64_t>; // device, inode

// Closes the descriptor on every way out of a function. A negative one stands for a failed open
// and is left alone; copying is off because two owners would close it twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// The same ownership for a folder stream; get() is null when the folder could not be opened.
class Dir {
public:
  explicit Dir(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~Dir() {
    if (dir_) {
      ::closedir(dir_);
    }
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return dir_; }

private:
  DIR* dir_;
};

// The socket files of every listening SOCK_SEQPACKET Unix socket, asked of the
// kernel's socket diagnostics; nothing when it does not answer.
std::optional<std::set<InodeKey>> ListeningSeqpacketFiles() {
  Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (nl.get() < 0) {
    return std::nullopt;
  }
  // Header and request are sent as one message, the request directly behind the header, and
  // nlmsg_len covers both.
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // The dump flag asks for all matching sockets, so the answer is a series of messages that ends
  // with NLMSG_DONE.
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = AF_UNIX;
  // A mask with one bit for each state: 1 << 10 is 1024, which selects listening sockets alone.
  query.request.udiag_states = 1u << kListenState;
  query.request.udiag_show = UDIAG_SHOW_VFS;
  if (::send(nl.get(), &query, sizeof query, 0) != static_cast<ssize_t>(sizeof query)) {
    return std::nullopt;
  }
  std::set<InodeKey> found;
  // The messages are read in place, so the buffer needs the alignment of their header.
  alignas(nlmsghdr) char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(nl.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // What was found so far is dropped: an incomplete set would make live sockets look
      // abandoned, whereas nullopt lets every socket file count.
      return std::nullopt;
    }
    int left = static_cast<int>(n);
    // One receive can bring several messages; NLMSG_NEXT moves to the next and lowers left by the
    // aligned length.
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) {
        return found;
      }
      if (h->nlmsg_type == NLMSG_ERROR) {
        return std::nullopt;
      }
      // Too short for the fixed record, so it is skipped before any field is read.
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) {
        continue;
      }
      const auto* msg = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
      // The request can select by state but not by socket type, so stream and datagram sockets are
      // sorted out here.
      if (msg->udiag_type != SOCK_SEQPACKET || msg->udiag_state != kListenState) {
        continue;
      }
      // The attributes fill what the message has left after the fixed record.
      int attrLeft = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
      for (auto* a = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(msg) + 1); RTA_OK(a, attrLeft);
           a = RTA_NEXT(a, attrLeft)) {
        // A socket that is not bound to a file has no such attribute and adds nothing to the set.
        if (a->rta_type == UNIX_DIAG_VFS && RTA_PAYLOAD(a) >= sizeof(unix_diag_vfs)) {
          const auto* vfs = static_cast<const unix_diag_vfs*>(RTA_DATA(a));
          // The kernel's own device number: major in the top 12 bits.
          const dev_t dev = ::makedev(vfs->udiag_vfs_dev >> 20, vfs->udiag_vfs_dev & 0xFFFFF);
          // makedev gives the number the form of st_dev, so that the keys can be compared:
          // 0x00800001 becomes major 8, minor 1.
          found.emplace(static_cast<std::uint64_t>(dev), vfs->udiag_vfs_ino);
        }
      }
    }
  }
}

// Whether the path is a socket file that one of the listeners is bound to, or
// a symbolic link to one (another runtime folder's scanner, shared). Without
// the kernel's answer every socket file counts; opening it tells.
bool IsListening(const std::string& path, const std::optional<std::set<InodeKey>>& listening) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return false;
  }
  // For a link, st is overwritten with its target, so the key below is that of the real socket
  // file. A dangling link fails here.
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    return false;
  }
  return !listening ||
         listening->count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) > 0;
}

// Keeps a class name from leading out of the devices folder once it is joined to the path: "a/b"
// and ".." are refused.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A folder of ours that nobody else can write to; false (quietly) otherwise.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat refuses a link even if it leads to a folder. Mode 0755 passes, 0775 does not, because
  // the group could write.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The listening sockets of a folder, by name sorted bytewise.
std::vector<std::string> ListeningSocketsIn(const std::string& folder) {
  std::vector<std::string> names;
  Dir dir(folder);
  // A folder that cannot be opened gives the same empty list as one without sockets.
  if (!dir.get()) {
    return names;
  }
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  // std::string compares as unsigned bytes.
  std::sort(names.begin(), names.end());
  // The kernel is asked once for the whole folder instead of once for each name.
  const auto listening = ListeningSeqpacketFiles();
  std::vector<std::string> paths;
  for (const auto& name : names) {
    std::string path = folder + "/" + name;
    // Subfolders and plain files were collected too; they drop out here because they are not
    // sockets.
    if (IsListening(path, listening)) {
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

} // namespace

bool IsListeningSeqpacketSocket(const std::string& path) {
  // Fetches the kernel's list anew on each call, so in a loop over many paths it costs a full dump
  // every time.
  return IsListening(path, ListeningSeqpacketFiles());
}

std::optional<std::vector<std::string>> EnumerateVirtualInterfaces(std::string_view interfaceClass) {
  try {
    auto devices = RuntimeSubdir("devices");
    if (!devices) {
      return std::nullopt;
    }
    // Still-image sockets lie directly in the devices folder; those of another class lie in a
    // subfolder named after it.
    if (interfaceClass == kStillImageInterfaceClass) {
      return ListeningSocketsIn(*devices);
    }
    if (!IsPlainName(interfaceClass)) {
      // A name that cannot be a folder has no devices, which is an empty result and not a failure.
      return std::vector<std::string>{};
    }
    const std::string folder = *devices + "/" + std::string(interfaceClass);
    if (!IsPrivateFolder(folder)) {
      return std::vector<std::string>{};
    }
    return ListeningSocketsIn(folder);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>> EnumeratePresentInterfaces(std::string_view interfaceClass) {
  try {
    std::vector<std::string> paths;
    if (interfaceClass == kStillImageInterfaceClass) {
      paths = usb::EnumerateStillImageDevices();
    }
    auto virtualPaths = EnumerateVirtualInterfaces(interfaceClass);
    if (!virtualPaths) {
      // Without the runtime folder only the USB devices are left.
      if (paths.empty()) {
        // With no USB device either, the failure is passed on instead of looking like an empty
        // system.
        return std::nullopt;
      }
      return paths;
    }
    // USB devices come first, and the virtual ones follow in their sorted order.
    paths.insert(paths.end(), virtualPaths->begin(), virtualPaths->end());
    return paths;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::nullopt;
  }
}

} // namespace platform
