#include "platform/recording_file.h"

#include "platform/app_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Disk space is made sure of this far ahead of the writing, so that a full
// disk is found by a call that can fail, never by a write into the mapping
// (which would end the program with SIGBUS).
constexpr std::uint64_t kReserveStep = 1u << 20;
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14
#endif

RecordingFileError ErrorOf(int error) noexcept {
  switch (error) {
  case EEXIST:
  case ELOOP:
  case EISDIR:
  case ENXIO:
  case ENOTDIR:
    return RecordingFileError::kNotRegular;
  case EACCES:
  case EPERM:
  case EROFS:
    return RecordingFileError::kNotPermitted;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return RecordingFileError::kNoSpace;
  default:
    return RecordingFileError::kOther;
  }
}

} // namespace

RecordingFile RecordingFile::Create(const std::string& path, const void* head, std::size_t headSize,
                                    std::uint64_t capacity, std::uint32_t skipType) noexcept {
  RecordingFile file;
  capacity = (capacity + 3) & ~std::uint64_t{3};
  if (capacity > 0xFFFFFFF0u || headSize % 4 != 0 || headSize + 12 > capacity) {
    file.error_ = RecordingFileError::kOther;
    return file;
  }
  // A file size limit (ulimit -f) would answer a larger file with SIGXFSZ,
  // which ends the program: the file stays within it.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      capacity > limit.rlim_cur) {
    capacity = static_cast<std::uint64_t>(limit.rlim_cur) & ~std::uint64_t{4095};
    if (headSize + 12 > capacity) {
      file.error_ = RecordingFileError::kNoSpace;
      return file;
    }
  }
  // O_EXCL with O_CREAT follows no link and takes nothing that lies there.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    file.error_ = ErrorOf(errno);
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    file.error_ = RecordingFileError::kOther;
    return file;
  }
  file.handle_ = fd;
  file.capacity_ = capacity;
  file.skipType_ = skipType;
  // A sparse file of the full size: the space is taken step by step (Reserve).
  if (::ftruncate(fd, static_cast<off_t>(capacity)) != 0) {
    file.error_ = ErrorOf(errno);
    file.Close();
    ::unlink(path.c_str());
    return file;
  }
  void* base = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    file.error_ = ErrorOf(errno);
    file.Close();
    ::unlink(path.c_str());
    return file;
  }
  file.base_ = static_cast<std::uint8_t*>(base);
  // The unwritten block's last length lies in the file's last page.
  const std::uint64_t lastPage = (capacity - 4) & ~std::uint64_t{4095};
  const int tail =
      ::posix_fallocate(fd, static_cast<off_t>(lastPage), static_cast<off_t>(capacity - lastPage));
  if (tail != 0) {
    file.error_ = ErrorOf(tail);
  }
  if (tail != 0 || !file.Reserve(headSize + 12)) {
    const RecordingFileError error = file.error_;
    file.Close();
    ::unlink(path.c_str());
    file.error_ = error;
    return file;
  }
  file.WriteHead(head, headSize);
  return file;
}

bool RecordingFile::Reserve(std::uint64_t end) noexcept {
  if (end <= reserved_) {
    return true;
  }
  const std::uint64_t to = std::min(capacity_, std::max(end, reserved_ + kReserveStep));
  const int rc = ::posix_fallocate(static_cast<int>(handle_), static_cast<off_t>(reserved_),
                                   static_cast<off_t>(to - reserved_));
  if (rc != 0) {
    error_ = ErrorOf(rc);
    return false;
  }
  // The pages' first writes, done in one call here rather than one fault
  // each in the middle of the transfers. Only a help: older kernels refuse it.
  const std::uint64_t page = reserved_ & ~std::uint64_t{4095};
  ::madvise(base_ + page, to - page, kPopulateWrite);
  reserved_ = to;
  return true;
}

void RecordingFile::Close() noexcept {
  if (base_ != nullptr) {
    ::munmap(base_, capacity_);
    base_ = nullptr;
    // Should the cut fail, the unwritten block stays and the file is whole all the same.
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size_)) != 0) {
      error_ = RecordingFileError::kOther;
    }
  }
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_)); // and with it the lock
    handle_ = -1;
  }
}

std::vector<RecordingEntry> ListRecordings(const std::string& folder, const std::string& suffix) {
  std::vector<RecordingEntry> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    // Its full size: one being written (or left by a killed session) counts
    // at the size it may reach.
    found.push_back({name, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const RecordingEntry& a, const RecordingEntry& b) { return a.name < b.name; });
  return found;
}

bool RemoveRecording(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  struct stat st {};
  // Taken while it is removed: a writer that holds it keeps it.
  const bool free = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool removed = free && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool MakeOwnFolder(const std::string& folder) noexcept {
  try {
    if (!MakeAppFileFolder(folder + "/-")) {
      return false;
    }
  } catch (...) {
    return false;
  }
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace platform
