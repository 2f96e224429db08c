/*
 * Opens regular files only and reads, appends to or replaces their contents through one
 * descriptor. The public openers all go through Open, which either fills in the handle and size or
 * leaves an errno value in error_; NotFound and openError read that value later. The reading and
 * writing methods repeat calls broken off by a signal, and Replace is a cut to zero followed by
 * Append.
 */
#include "platform/own_file.h"

#include "platform/last_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

OwnFile OwnFile::Open(const std::string& path, int flags, bool followLinks) noexcept {
  OwnFile file;
  // O_NONBLOCK keeps a FIFO without a writer (or a device) from hanging the
  // open; the type check below turns such files away before any read.
  const int fd =
      ::open(path.c_str(), flags | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A folder or a symbolic link at the path: no regular file, as below.
    file.error_ = errno == EISDIR || errno == ELOOP ? EINVAL : errno;
    // A link that leads nowhere is there all the same: not "no file".
    struct stat link {};
    if (followLinks && errno == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      file.error_ = EINVAL;
    }
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    file.error_ = EINVAL;
    ::close(fd);
    return file;
  }
  file.handle_ = fd;
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

OwnFile OwnFile::OpenForReading(const std::string& path) noexcept {
  return Open(path, O_RDONLY);
}

OwnFile OwnFile::OpenSettingsForReading(const std::string& path) noexcept {
  return Open(path, O_RDONLY, true);
}

OwnFile OwnFile::OpenForAppending(const std::string& path, bool create) noexcept {
  const int flags = O_APPEND | (create ? O_CREAT : 0);
  OwnFile file = Open(path, O_RDWR | flags);
  // A file that may be written but not read still takes appends: it is opened again write-only and
  // marked as not readable.
  if (!file && file.error_ == EACCES) {
    file = Open(path, O_WRONLY | flags);
    file.readable_ = false;
  }
  return file;
}

// Reads until n bytes are there or the file ends, so a count below n means the end was reached. An
// error gives -1 even after some bytes arrived. pread leaves the file position alone.
long OwnFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) noexcept {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r =
        ::pread(static_cast<int>(handle_), buffer + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r < 0) {
      return -1;
    }
    if (r == 0) {
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

// Makes one successful read at the file position, which may give fewer than n bytes before the
// end; 0 means the end for a nonzero n.
long OwnFile::Read(char* buffer, std::size_t n) noexcept {
  for (;;) {
    const ssize_t r = ::read(static_cast<int>(handle_), buffer, n);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    return static_cast<long>(r);
  }
}

bool OwnFile::Append(const char* first, std::size_t firstSize, const char* second,
                     std::size_t secondSize) noexcept {
  iovec parts[2] = {{const_cast<char*>(first), firstSize}, {const_cast<char*>(second), secondSize}};
  iovec* next = parts;
  int count = 2;
  // Empty leading parts are dropped, since a writev of nothing returns 0, which counts as failure
  // below. With both parts empty the result is true without a write.
  while (count > 0 && next->iov_len == 0) {
    ++next;
    --count;
  }
  while (count > 0) {
    const ssize_t w = ::writev(static_cast<int>(handle_), next, count);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      return false;
    }
    auto left = static_cast<std::size_t>(w);
    // A short write may end inside either part. With parts of 10 and 5 bytes and 12 written, the
    // first is passed over, left is 2, and the second goes on 2 bytes in with 3 to go.
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

bool OwnFile::Replace(const char* data, std::size_t n) noexcept {
  if (::ftruncate(static_cast<int>(handle_), 0) != 0) {
    return false;
  }
  size_ = 0;
  // The file is open for appending, so the writes start at the new end.
  if (!Append(data, n, nullptr, 0)) {
    return false;
  }
  // Append leaves size_ alone, so it is set here, once all n bytes are written.
  size_ = n;
  return true;
}

bool OwnFile::NotFound() const noexcept {
  return error_ == ENOENT;
}

DWORD OwnFile::openError() const noexcept {
  return ErrorFromErrno(error_);
}

void OwnFile::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
  }
}

} // namespace platform
