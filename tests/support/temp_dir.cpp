#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace tq::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/tq-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void RuntimeDirTest::SetUp() {
  std::filesystem::create_directories(runtimeDir());
  std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // The user's state and config folders too, where logs go when the
  // program's own folder is not writable; nor the machine's system bus: a
  // run's inhibitor lock finds no bus here (tests that want one start their own).
  const std::pair<const char*, std::string> private_[] = {
      {"TQ_RUNTIME_DIR", runtimeDir()},
      {"XDG_STATE_HOME", stateHome()},
      {"XDG_CONFIG_HOME", configHome()},
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_ / "no-system-bus"}};
  for (const auto& [name, value] : private_) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
}

void RuntimeDirTest::TearDown() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  saved_.clear();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace tq::test
