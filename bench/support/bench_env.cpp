/*
 * Points TQ_RUNTIME_DIR and XDG_STATE_HOME at a fresh temp folder, then creates the context and
 * the recording; destruction ends these two first, puts the variables back and deletes the folder.
 * The environment belongs to the whole process, so nested instances must end in reverse order.
 */
#include "bench/support/bench_env.h"

#include "platform/module.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tq::bench {

namespace {

constexpr platform::HMODULE kBenchModule = 0x7e5b0000;

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tq-bench-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so afterwards it holds the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temp folder");
  }
  return pattern;
}

} // namespace

BenchEnv::BenchEnv(bool errorLog)
    : folder_(MakeFolder()), module_(errorLog ? kBenchModule : platform::kNoModule) {
  // The text is copied because the setenv below may invalidate getenv's pointer; the flag tells an
  // unset variable from an empty one.
  if (const char* saved = std::getenv("TQ_RUNTIME_DIR")) {
    savedRuntimeDir_ = saved;
    hadRuntimeDir_ = true;
  }
  ::setenv("TQ_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
  if (const char* saved = std::getenv("XDG_STATE_HOME")) {
    savedStateHome_ = saved;
    hadStateHome_ = true;
  }
  ::setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
  if (errorLog) {
    platform::MapModulePath(kBenchModule, folder_ + "/rv38-update.exe");
  }
  context_.emplace();
  context_->SetLogModule(module_);
  // Always on in the programs, so in every figure too.
  recording_.emplace("rv38-update");
}

BenchEnv::~BenchEnv() {
  // Closes what is left before the folder goes.
  recording_.reset();
  context_.reset();
  platform::MapModulePath(kBenchModule, "");
  if (hadStateHome_) {
    ::setenv("XDG_STATE_HOME", savedStateHome_.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  if (hadRuntimeDir_) {
    ::setenv("TQ_RUNTIME_DIR", savedRuntimeDir_.c_str(), 1);
  } else {
    ::unsetenv("TQ_RUNTIME_DIR");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

} // namespace tq::bench
