#include "platform/record_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A descriptor of the regular file at the path, else -1.
int OpenRegular(const std::string& path, int flags, struct stat& st) {
  const int fd = ::open(path.c_str(), flags | kOpenFlags, 0600);
  if (fd < 0) {
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The rename is on the disk only once the folder is.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

RecordFile RecordFile::OpenForAppending(const std::string& path) noexcept {
  RecordFile file;
  struct stat st {};
  const int fd = OpenRegular(path, O_RDWR | O_APPEND | O_CREAT, st);
  if (fd >= 0) {
    file.handle_ = fd;
    file.size_ = static_cast<std::uint64_t>(st.st_size);
  }
  return file;
}

bool RecordFile::AppendLine(std::string_view line) noexcept {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (!valid() || ::fstat(fd, &st) != 0) {
    return false;
  }
  try {
    std::string bytes;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      bytes += '\n';
    }
    bytes += line;
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
      return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size) + bytes.size();
  } catch (...) {
    return false;
  }
  return ::fdatasync(fd) == 0;
}

bool RecordFile::HoldForWriting() noexcept {
  return valid() && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
}

void RecordFile::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
  }
}

bool IsBeingWritten(const std::string& path) noexcept {
  struct stat st {};
  const int fd = OpenRegular(path, O_RDONLY, st);
  if (fd < 0) {
    return false;
  }
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd); // and with it the probe's own lock
  return held;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) noexcept {
  try {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const bool written = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    SyncFolderOf(path);
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace platform
