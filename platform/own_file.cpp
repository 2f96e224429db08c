/*
 * Move assignment closes the handle held so far, then takes the other's and leaves that one
 * without any.
 */
#include "platform/own_file.h"

namespace platform {

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    size_ = other.size_;
    error_ = other.error_;
    readable_ = other.readable_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

} // namespace platform
