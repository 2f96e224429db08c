/*
 * Appends lines to a record file and lets other processes see which records are still being
 * written. A writer shows itself by two kinds of lock on its open file: an flock for the file as a
 * whole, and a one-byte mark for each record, placed by the record's offset. The probing functions
 * open the file afresh, ask about those locks and close it again, so they need no help from the
 * writer, and a writer's death frees its locks. ReplaceFileContents stands apart and swaps in a
 * whole new file by rename.
 */
#include "platform/record_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// O_NOFOLLOW refuses a link as the path's last part, and O_NONBLOCK keeps a FIFO from holding up
// the open before its type can be checked.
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

// A descriptor of the regular file at the path, else -1 and why.
int OpenRegular(const std::string& path, int flags, struct stat& st, RecordOpenError* why = nullptr) {
  const int fd = ::open(path.c_str(), flags | kOpenFlags, 0600);
  if (fd < 0) {
    if (why != nullptr) {
      const int error = errno;
      *why = error == EACCES || error == EPERM || error == EROFS ? RecordOpenError::kNotPermitted
             : error == ELOOP || error == EISDIR || error == ENXIO || error == ENOTDIR
                 ? RecordOpenError::kNotRegular
                 : RecordOpenError::kOther;
    }
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why != nullptr) {
      *why = RecordOpenError::kNotRegular;
    }
    return -1;
  }
  return fd;
}

// A record's mark: a byte far past any end, so that it never stands in the
// way of a read or an append, one for each record's offset. Open file
// description locks: held per open of the file, so that two writers in one
// process, too, keep apart, and a look (F_OFD_GETLK) takes nothing.
constexpr off_t kRecordMarks = off_t{1} << 46;

struct flock RecordMark(std::uint64_t offset, short type) {
  // Zeroing matters beyond tidiness: the F_OFD commands refuse a lock whose l_pid is not 0.
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = kRecordMarks + static_cast<off_t>(offset);
  mark.l_len = 1;
  return mark;
}

// The rename is on the disk only once the folder is.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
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
  const int fd = OpenRegular(path, O_RDWR | O_APPEND | O_CREAT, st, &file.error_);
  if (fd >= 0) {
    file.handle_ = fd;
    file.size_ = static_cast<std::uint64_t>(st.st_size);
  }
  return file;
}

// Adds no line break after the line. If the file does not end in one, the next append puts it in
// first, so a line cut short never runs into its successor.
bool RecordFile::AppendLine(std::string_view line) noexcept {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (!valid() || ::fstat(fd, &st) != 0) {
    return false;
  }
  try {
    std::string bytes;
    // Starts as a line break so that an empty file, or a failed pread, gets none added.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      bytes += '\n';
    }
    bytes += line;
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
      return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size) + bytes.size();
    // Where the line itself starts, past any added break: with 100 bytes in the file, a break
    // added and a line of 20, size_ is 121 and lastLine_ 101.
    lastLine_ = size_ - line.size();
  } catch (...) {
    return false;
  }
  return ::fdatasync(fd) == 0;
}

bool RecordFile::HoldForWriting() noexcept {
  return valid() && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
}

bool RecordFile::HoldRecord(std::uint64_t offset) noexcept {
  struct flock mark = RecordMark(offset, F_WRLCK);
  // A write lock needs a descriptor open for writing, which OpenForAppending's O_RDWR gives.
  return valid() && ::fcntl(static_cast<int>(handle_), F_OFD_SETLK, &mark) == 0;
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
  // A shared lock gets along with other probes' shared locks, so only an exclusive holder makes
  // this true.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd); // and with it the probe's own lock
  return held;
}

std::vector<bool> RecordsBeingWritten(const std::string& path, const std::vector<std::uint64_t>& offsets) {
  std::vector<bool> held(offsets.size(), false);
  struct stat st {};
  const int fd = OpenRegular(path, O_RDONLY, st);
  if (fd < 0) {
    return held;
  }
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Made anew for each offset, because F_OFD_GETLK overwrites it: with the lock in the way, or
    // with F_UNLCK when there is none.
    struct flock mark = RecordMark(offsets[i], F_WRLCK);
    held[i] = ::fcntl(fd, F_OFD_GETLK, &mark) == 0 && mark.l_type != F_UNLCK;
  }
  ::close(fd);
  return held;
}

bool AnyRecordBeingWritten(const std::string& path) noexcept {
  struct stat st {};
  const int fd = OpenRegular(path, O_RDONLY, st);
  if (fd < 0) {
    return false;
  }
  struct flock marks = RecordMark(0, F_WRLCK);
  marks.l_len = 0; // every mark, up to any end
  const bool held = ::fcntl(fd, F_OFD_GETLK, &marks) == 0 && marks.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) noexcept {
  try {
    // The temporary file lies beside the target because rename cannot cross file systems. mkostemp
    // puts the real name in place of the X's, in this same string.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    // The data must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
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
