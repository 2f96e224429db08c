/*
 * Gives a fuzzing process one scratch folder, plus whole-file binary reads and writes that work on
 * any path; the first Folder() call also sets TQ_RUNTIME_DIR, so it must precede code that reads
 * that variable.
 */
#include "fuzz/support/fuzz_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tq::fuzz {

namespace {

struct Owned {
  std::string path;
  Owned() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tq-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path = pattern;
    ::setenv("TQ_RUNTIME_DIR", (path + "/run").c_str(), 1);
  }
  ~Owned() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

} // namespace

const std::string& Folder() {
  static Owned folder;
  return folder.path;
}

bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  // Size 0 skips fwrite, so an empty file counts as written; fclose still runs after a short
  // write, and its own failure counts too, as buffered bytes may only reach the file then.
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
      text.append(buffer, n);
    }
    std::fclose(f);
  }
  return text;
}

} // namespace tq::fuzz
