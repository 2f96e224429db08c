/*
 * Turns the chosen runtime folder into a usable path, or tells what is wrong with it. RuntimeDir
 * checks the folder before resolving it, because the check also makes a missing folder and
 * resolving needs an existing one; RuntimeSubdir builds on its result. Both put the error into the
 * last-error value, while FindRuntimeDirFault goes through the same steps and returns the fault
 * itself, which RuntimeDirProblem puts into words.
 */
#include "platform/runtime_dir.h"

#include "platform/last_error.h"
#include "platform/runtime_dir_checks.h"

namespace platform {

namespace {

bool EnsureSafeDir(const std::string& path) {
  if (const auto fault = CheckSafeDir(path)) {
    SetLastError(fault->error);
    return false;
  }
  return true;
}

} // namespace

std::optional<std::string> RuntimeDir() {
  const std::string dir = ChosenRuntimeDir();
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  DirFault fault;
  auto canonical = CanonicalDir(dir, &fault);
  if (!canonical) {
    SetLastError(fault.error);
  }
  return canonical;
}

std::optional<std::string> RuntimeSubdir(const char* name) {
  auto base = RuntimeDir();
  if (!base) {
    return std::nullopt;
  }
  std::string dir = *base + kDirSeparator + name;
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  return dir;
}

std::optional<std::string> RuntimeDirProblem(std::initializer_list<const char*> subdirs) {
  const std::optional<RuntimeDirFault> found = FindRuntimeDirFault(subdirs);
  if (!found) {
    return std::nullopt;
  }
  return "runtime folder " + found->folder + " cannot be used: " + found->fault.reason;
}

std::optional<RuntimeDirFault> FindRuntimeDirFault(std::initializer_list<const char*> subdirs) {
  const std::string dir = ChosenRuntimeDir();
  std::string where = dir;
  auto fault = CheckSafeDir(dir);
  std::optional<std::string> canonical;
  if (!fault) {
    DirFault unresolved;
    canonical = CanonicalDir(dir, &unresolved);
    if (!canonical) {
      fault = unresolved;
    }
  }
  // Stops at the first fault, so `where` still names the folder it belongs to. Dereferencing
  // canonical is fine here: without it, fault is set and the loop never runs.
  for (auto it = subdirs.begin(); !fault && it != subdirs.end(); ++it) {
    where = *canonical + kDirSeparator + *it;
    fault = CheckSafeDir(where);
  }
  if (!fault) {
    return std::nullopt;
  }
  return RuntimeDirFault{where, *fault};
}

} // namespace platform
