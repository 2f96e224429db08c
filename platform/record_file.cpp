/*
 * Hands an open file to another RecordFile, closing the target's own first and leaving the source
 * without a handle.
 */
#include "platform/record_file.h"

namespace platform {

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    size_ = other.size_;
    lastLine_ = other.lastLine_;
    error_ = other.error_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

} // namespace platform
