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
  if (const char* old = std::getenv("TQ_RUNTIME_DIR")) {
    saved_ = old;
    hadSaved_ = true;
  }
  std::filesystem::create_directories(runtimeDir());
  std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ::setenv("TQ_RUNTIME_DIR", runtimeDir().c_str(), 1);
  // Nor the machine's system bus: a run's inhibitor lock finds no bus here
  // (tests that want one start their own).
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    savedBus_ = old;
  }
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir_ / "no-system-bus").c_str(), 1);
}

void RuntimeDirTest::TearDown() {
  if (hadSaved_) {
    ::setenv("TQ_RUNTIME_DIR", saved_.c_str(), 1);
  } else {
    ::unsetenv("TQ_RUNTIME_DIR");
  }
  if (savedBus_) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", savedBus_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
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
