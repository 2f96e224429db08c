/*
 * Cuts the running program's module path down to its bare name, with a fixed name when nothing is
 * left.
 */
#include "app/program_name.h"

#include "platform/module.h"
#include "platform/path_separator.h"

namespace {

constexpr std::size_t kMaxPath = 4096;

} // namespace

std::string OwnProgramName() {
  char path[kMaxPath + 1] = {};
  const platform::DWORD n = platform::GetModuleFileNameA(platform::InstanceHandle(), path, sizeof path);
  std::string name(path, n);
  name = name.substr(name.find_last_of(platform::kPathSeparators) + 1);
  // Only the last extension goes, and a leading dot stays: "a.b.exe" gives "a.b", ".tool" stays
  // ".tool".
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name.empty() ? "rv38-update" : name;
}
