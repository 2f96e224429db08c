/*
 * Writes a file that must not exist yet, lists a folder's regular files by suffix and tells
 * whether a name is taken. A symbolic link in the last place of a path is not followed by any of
 * these. A write that fails midway removes the file it began, so that a partial one is not left
 * under the name.
 */
#include "platform/bundle_files.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

NewFileError ErrorOf(int error) {
  switch (error) {
  case EEXIST:
  case ELOOP:
  // A link or a folder at the name also means that the name is taken.
  case EISDIR:
    return NewFileError::kExists;
  case EACCES:
  case EPERM:
  case EROFS:
    return NewFileError::kNotPermitted;
  case ENOENT:
  case ENOTDIR:
    return NewFileError::kNoFolder;
  default:
    return NewFileError::kOther;
  }
}

struct DirClose {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};

} // namespace

NewFileError WriteNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL refuses whatever is at the name, a dangling link too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    return ErrorOf(errno);
  }
  int error = 0;
  // One write may take only part of the bytes, so the next goes on from done. With no bytes at all
  // the file stays empty.
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A write of 0 bytes sets no errno and would repeat forever, so it is treated as a full
      // disk.
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // EINVAL says that this kind of file cannot be synced, not that data was lost.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(path.c_str());
    // Uses the saved error, because unlink may have changed errno.
    return error == EACCES || error == EPERM ? NewFileError::kNotPermitted : NewFileError::kOther;
  }
  return NewFileError::kNone;
}

std::vector<std::string> RegularFilesIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    return names;
  }
  // On success the stream owns dirFd and closes it; the descriptor stays usable for fstatat as
  // long as the stream lives.
  const std::unique_ptr<DIR, DirClose> dir(::fdopendir(dirFd));
  if (!dir) {
    ::close(dirFd);
    return names;
  }
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    // Something must stand before the suffix: for ".zip", "a.zip" passes and ".zip" does not.
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SomethingAt(const std::string& path) {
  struct stat st {};
  // A dangling link counts as something; an lstat that fails for whatever reason counts as
  // nothing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t UnixTimeNow() noexcept {
  return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
