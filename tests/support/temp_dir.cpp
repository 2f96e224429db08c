#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace tq::test {

namespace {

std::filesystem::path TempBase() {
  const char* base = std::getenv("TMPDIR");
  if (base != nullptr && *base != '\0') {
    return base;
  }
#ifdef _WIN32
  return std::filesystem::temp_directory_path();
#else
  return "/tmp";
#endif
}

#ifdef _WIN32
// Values are UTF-8; the system's environment is UTF-16.
std::wstring Wide(const char* text) {
  const std::u8string utf8(reinterpret_cast<const char8_t*>(text));
  return std::filesystem::path(utf8).wstring();
}

std::optional<std::string> GetEnv(const char* name) {
  const wchar_t* value = ::_wgetenv(Wide(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  const std::u8string utf8 = std::filesystem::path(value).u8string();
  return std::string(utf8.begin(), utf8.end());
}
#else
std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
#endif

// The environment of this process and of what it starts.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  ::_wputenv_s(Wide(name).c_str(), Wide(value).c_str());
#else
  ::setenv(name, value, 1);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
  ::_wputenv_s(Wide(name).c_str(), L""); // an empty value removes it
#else
  ::unsetenv(name);
#endif
}

} // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name), before_(GetEnv(name)) {
  if (value.empty()) {
    UnsetEnv(name);
  } else {
    SetEnv(name, value.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (before_) {
    SetEnv(name_.c_str(), before_->c_str());
  } else {
    UnsetEnv(name_.c_str());
  }
}

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name, made only if it is new.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = TempBase();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tq-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = (base / name).generic_string();
    }
  }
  if (path_.empty()) {
    ADD_FAILURE() << "no temp folder could be made in " << base.generic_string();
  }
#else
  std::string templ = TempBase().string() + "/tq-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = templ;
#endif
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
      // Scanner locks of the test's own (made at the first lock): every
      // simulated scanner has the same serial number.
      {"TQ_LOCK_DIR", lockDir()},
      {"XDG_STATE_HOME", stateHome()},
      {"XDG_CONFIG_HOME", configHome()},
      {"XDG_CONFIG_DIRS", systemConfig()},
#ifdef _WIN32
      // The same folders as Windows names them.
      {"LOCALAPPDATA", stateHome()},
      {"APPDATA", configHome()},
#endif
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_ / "no-system-bus"}};
  for (const auto& [name, value] : private_) {
    saved_.push_back({name, GetEnv(name)});
    SetEnv(name, value.c_str());
  }
}

void RuntimeDirTest::TearDown() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      SetEnv(name.c_str(), value->c_str());
    } else {
      UnsetEnv(name.c_str());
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
