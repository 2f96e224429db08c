#include "platform/recording_file.h"

#include <atomic>
#include <cstring>
#include <utility>

// What every system's recording file does alike: the blocks' layout and the
// order of the stores that keeps the file whole. Opening, mapping, reserving
// and closing are the system's (posix/, win32/).
namespace platform {

namespace {

void Store32(std::uint8_t* at, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The unwritten block over [at, end): its header; its last length is the
// file's last four bytes.
void MarkUnwritten(std::uint8_t* base, std::uint64_t at, std::uint64_t end, std::uint32_t type) noexcept {
  Store32(base + at, type);
  Store32(base + at + 4, static_cast<std::uint32_t>(end - at));
}

} // namespace

RecordingFile::RecordingFile(RecordingFile&& other) noexcept {
  *this = std::move(other);
}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    mapping_ = std::exchange(other.mapping_, -1);
    base_ = std::exchange(other.base_, nullptr);
    capacity_ = other.capacity_;
    size_ = other.size_;
    reserved_ = other.reserved_;
    skipType_ = other.skipType_;
    error_ = other.error_;
  }
  return *this;
}

std::uint64_t RecordingFile::room() const noexcept {
  // The unwritten block stays, at least its three words.
  return valid() ? capacity_ - size_ - 12 : 0;
}

void RecordingFile::WriteHead(const void* head, std::size_t headSize) noexcept {
  std::memcpy(base_, head, headSize);
  MarkUnwritten(base_, headSize, capacity_, skipType_);
  Store32(base_ + capacity_ - 4, static_cast<std::uint32_t>(capacity_ - headSize));
  size_ = headSize;
}

bool RecordingFile::Append(const void* block, std::size_t n) noexcept {
  if (!valid() || n < 12 || n % 4 != 0 || n > room()) {
    return false;
  }
  // The last page the block and the next unwritten header touch.
  if (!Reserve(size_ + n + 8)) {
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const std::uint64_t at = size_;
  // Inside the unwritten block first, where no reader looks: the block's
  // body and the next unwritten block's header.
  MarkUnwritten(base_, at + n, capacity_, skipType_);
  std::memcpy(base_ + at + 8, bytes + 8, n - 8);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Then the block's header, and the unwritten block's last length: from
  // here on readers find the block.
  std::memcpy(base_ + at, bytes, 8);
  Store32(base_ + capacity_ - 4, static_cast<std::uint32_t>(capacity_ - at - n));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  size_ = at + n;
  return true;
}

} // namespace platform
