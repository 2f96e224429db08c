/*
 * Translates errno values to Windows error codes in one switch, where only 0 gives ERROR_SUCCESS
 * and a value not listed becomes ERROR_GEN_FAILURE.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace platform {

DWORD ErrorFromErrno(int err) noexcept {
  switch (err) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
  // A refused connection or an absent device reads as not found, so callers cannot tell it from a
  // missing file.
  case ECONNREFUSED:
  case ENODEV:
  case ENXIO:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EBUSY:
    return ERROR_SHARING_VIOLATION;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case EPIPE:
  case ECONNRESET:
    return ERROR_BROKEN_PIPE;
  case ETIMEDOUT:
    return ERROR_TIMEOUT;
  case EOPNOTSUPP:
    return ERROR_NOT_SUPPORTED;
  default:
    return ERROR_GEN_FAILURE;
  }
}

} // namespace platform
