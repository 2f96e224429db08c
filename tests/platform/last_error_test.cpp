/*
 * Checks the last-error value: one for each thread, put back by a guard at the end of its scope,
 * and filled from errno through a fixed mapping. The thread test passes a step counter back and
 * forth so that both threads hold different values at the same moment.
 */
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

using namespace platform;

TEST(LastError, EachThreadHasItsOwn) {
  // Both values are read while both threads live and between plain atomic
  // steps: starting and joining a thread are system calls, which set the
  // value on Windows.
  std::atomic<int> step{0};
  // Starts at a value the check below does not expect, so that ERROR_SUCCESS can only come from
  // the thread's own read.
  DWORD seenInThread = 0xFFFFFFFF;
  DWORD afterSet = 0;
  std::thread t([&] {
    seenInThread = GetLastError();
    SetLastError(ERROR_IO_PENDING);
    step = 1;
    while (step.load() != 2) {
    }
    afterSet = GetLastError();
  });
  SetLastError(ERROR_ACCESS_DENIED);
  while (step.load() != 1) {
  }
  // The thread has set ERROR_IO_PENDING by now; a value shared by both threads would show it here.
  const DWORD inMain = GetLastError();
  step = 2;
  t.join();
  EXPECT_EQ(seenInThread, ERROR_SUCCESS);
  EXPECT_EQ(afterSet, ERROR_IO_PENDING);
  EXPECT_EQ(inMain, ERROR_ACCESS_DENIED);
}

TEST(LastError, GuardRestoresTheValueOnScopeExit) {
  SetLastError(ERROR_SHARING_VIOLATION);
  {
    const LastErrorGuard keep;
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST(LastError, ErrnoMapsToWindowsCodes) {
  struct Case {
    int err;
    DWORD code;
  };
  // The mapping cannot be turned round: ENOENT and ENODEV share one code, as do EACCES and EPERM.
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENODEV, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EBADF, ERROR_INVALID_HANDLE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EBUSY, ERROR_SHARING_VIOLATION},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EPIPE, ERROR_BROKEN_PIPE},
      {ETIMEDOUT, ERROR_TIMEOUT},
      {EIO, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrorFromErrno(c.err), c.code);
  }
}

} // namespace
