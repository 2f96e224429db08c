#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tq::test {

// CI sets CI=true and starts from scripts/bootstrap, so there everything that
// script installs is present.
inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Whether the program at this path may be run.
inline bool Installed(const char* path) {
#ifdef _WIN32
  return ::_access(path, 0) == 0; // no execute bit: being there is enough
#else
  return ::access(path, X_OK) == 0;
#endif
}

} // namespace tq::test

// Ends the test when something scripts/bootstrap installs is missing: skipped
// on a developer's machine, failed in CI.
#define TQ_SKIP_UNLESS_CI(message)                                                                           \
  do {                                                                                                       \
    if (::tq::test::InCi()) {                                                                                \
      GTEST_FAIL() << message << " (CI=true, after scripts/bootstrap)";                                      \
    }                                                                                                        \
    GTEST_SKIP() << message;                                                                                 \
  } while (false)
