/*
 * Turns mutex names into file names or Windows object names and moves handle ownership between
 * NamedMutex objects. Both encoders escape byte by byte and pass a result over their limit to
 * Shortened.
 */
#include "platform/named_mutex.h"

#include "platform/name_hash.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t kMaxFileName = 255;   // NAME_MAX of common file systems
constexpr std::size_t kMaxObjectName = 259; // MAX_PATH less the NUL
constexpr std::size_t kHashDigits = 16;
constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint64_t value) {
  // Highest digit first with leading zeros kept, so the output is always the 16 characters
  // kHashDigits counts on.
  for (int shift = 60; shift >= 0; shift -= 4) {
    out.push_back(kHex[(value >> shift) & 0x0F]);
  }
}

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// Too long: a readable start, then '~' (never produced by either encoding)
// and the hash of the whole name.
std::string Shortened(std::string out, std::string_view name, std::size_t limit) {
  std::size_t keep = limit - 1 - kHashDigits;
  // For a limit of 255, keep is 238. A '%' at index 237 or 236 starts an escape the cut would
  // split, so the cut moves back to 237 or 236.
  if (out[keep - 1] == '%') {
    keep -= 1;
  } else if (out[keep - 2] == '%') {
    keep -= 2;
  }
  out.resize(keep);
  out.push_back('~');
  // Hashes the full name, so names that share a long start still differ.
  AppendHex(out, NameHash(name));
  return out;
}

} // namespace

std::string EncodeMutexName(std::string_view name) {
  std::string out;
  out.reserve(name.size() * 3);
  for (unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendEscaped(out, c);
    }
  }
  return out.size() <= kMaxFileName ? out : Shortened(std::move(out), name, kMaxFileName);
}

std::string ObjectMutexName(std::string_view name, std::string_view runtimeDir) {
  std::string out;
  if (!runtimeDir.empty()) {
    out = "tq-";
    AppendHex(out, NameHash(runtimeDir));
    out.push_back('-');
  }
  for (unsigned char c : name) {
    if (c == '\\' || c == '%') {
      AppendEscaped(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  // The prefix is 20 characters and at least 240 are kept, so shortening never cuts it.
  return out.size() <= kMaxObjectName ? out : Shortened(std::move(out), name, kMaxObjectName);
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  // Without this test, moving an object onto itself would close its own handle.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

} // namespace platform
