#include "device/history.h"

#include "diag/errlog.h"
#include "platform/clock.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kNameSize = 6; // at most 5 characters and NUL

struct ByteName {
  char text[kNameSize];
};

constexpr const char* kControlNames[32] = {
    "[NUL]", "[SOH]", "[STX]", "[ETX]", "[EOT]", "[ENQ]", "[ACK]", "[BEL]", "[BS]",  "[HT]",  "[LF]",
    "[VT]",  "[FF*]", "[CR]",  "[SO]",  "[SI]",  "[DLE]", "[DC1]", "[DC2]", "[DC3]", "[DC4]", "[NAK]",
    "[SYN]", "[ETB]", "[CAN]", "[EM]",  "[SUB]", "[ESC]", "[FS]",  "[GS]",  "[RS]",  "[US]"};

// Printable ASCII and single-byte katakana stand for themselves; the square
// brackets are escaped so that a rendered line never holds a bare bracket from
// the data.
constexpr bool StandsForItself(unsigned b) {
  return (b >= 0x20 && b <= 0x7E && b != 0x5B && b != 0x5D) || (b >= 0xA1 && b <= 0xDF && b != 0xA5);
}

constexpr ByteName MakeName(unsigned b) {
  constexpr char kHex[] = "0123456789abcdef";
  ByteName n{};
  if (b < 0x20) {
    for (std::size_t i = 0; kControlNames[b][i] != '\0'; ++i) {
      n.text[i] = kControlNames[b][i];
    }
  } else if (b == 0x5B || b == 0x5D) {
    n.text[0] = '[';
    n.text[1] = b == 0x5B ? '<' : '>';
    n.text[2] = ']';
  } else if (StandsForItself(b)) {
    n.text[0] = static_cast<char>(b);
  } else {
    n.text[0] = '[';
    n.text[1] = kHex[b >> 4];
    n.text[2] = kHex[b & 0x0F];
    n.text[3] = ']';
  }
  return n;
}

constexpr std::array<ByteName, 256> MakeNames() {
  std::array<ByteName, 256> names{};
  for (unsigned b = 0; b < 256; ++b) {
    names[b] = MakeName(b);
  }
  return names;
}

constexpr std::array<ByteName, 256> kByteNames = MakeNames();

static_assert(kByteNames[0x0C].text[3] == '*');
static_assert(kByteNames[0x5C].text[0] == '\\' && kByteNames[0x5C].text[1] == '\0');
static_assert(kByteNames[0xA5].text[1] == 'a' && kByteNames[0xA5].text[2] == '5');

// Appends the names of the bytes to the line at n, cutting at its last
// character; returns the new length.
int AppendNames(char (&out)[CommHistory::kLineSize], int n, const unsigned char* bytes, int count) {
  for (int k = 0; k < count && n < CommHistory::kLineSize - 1; ++k) {
    for (const char* name = kByteNames[bytes[k]].text; *name != '\0' && n < CommHistory::kLineSize - 1;
         ++name) {
      out[n++] = *name;
    }
  }
  out[n] = '\0';
  return n;
}

int ShownLength(std::int32_t length) {
  return length <= 0 ? 0 : (length < CommHistory::kDataSize ? length : CommHistory::kDataSize);
}

} // namespace

void CommHistory::Record(char direction, std::int32_t length, const void* data) noexcept {
  newest_ = (newest_ + 1) % kSlots;
  if (newest_ == oldest_) {
    oldest_ = (oldest_ + 1) % kSlots;
  }
  Entry& e = slots_[newest_];
  e.time = platform::GetTickCount();
  e.direction = direction;
  e.length = length;
  std::memset(e.data, 0, sizeof e.data);
  if (data != nullptr) {
    std::memcpy(e.data, data, static_cast<std::size_t>(ShownLength(length)));
  }
}

void CommHistory::RecordNote(const char* text) noexcept {
  const char* t = text != nullptr ? text : "";
  Record(kNote, static_cast<std::int32_t>(std::strlen(t)), t);
}

void CommHistory::SetVersionText(const char* text) noexcept {
  std::memset(versionText_, 0, sizeof versionText_);
  if (text != nullptr) {
    std::strncpy(versionText_, text, sizeof versionText_ - 1);
  }
}

int CommHistory::Count() const noexcept {
  return (newest_ - oldest_ + kSlots) % kSlots;
}

int CommHistory::FormatEntry(int i, char (&out)[kLineSize]) const noexcept {
  out[0] = '\0';
  if (i < 0 || i >= Count()) {
    return 0;
  }
  const Entry& e = slots_[(oldest_ + i + 1) % kSlots];
  // Older entries show how many ms before the newest they passed (negative).
  const auto offset = static_cast<std::int32_t>(e.time - slots_[newest_].time);
  const int shown = ShownLength(e.length);
  int n;
  if (e.direction == kNote) {
    // The note's text fills at most the data field, which need not end in NUL.
    n = std::snprintf(out, sizeof out, "[%010d]%1c(         )%.*s", offset, e.direction, shown,
                      reinterpret_cast<const char*>(e.data));
  } else {
    n = std::snprintf(out, sizeof out, "[%010d]%1c(%04dbytes)", offset, e.direction, e.length);
    if (n >= 0 && n < kLineSize - 1) {
      n = AppendNames(out, n, e.data, shown);
    }
  }
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return n < kLineSize ? n : kLineSize - 1;
}

void CommHistory::WriteOut(platform::HMODULE module) noexcept {
  char line[kLineSize];
  if (versionText_[0] != '\0') {
    // The versions and serial come from the scanner: their bytes are named
    // like frame bytes, so that a scanner cannot break or forge log lines.
    constexpr char kVersionPrefix[] = "[          ];";
    std::memcpy(line, kVersionPrefix, sizeof kVersionPrefix);
    AppendNames(line, sizeof kVersionPrefix - 1, reinterpret_cast<const unsigned char*>(versionText_),
                static_cast<int>(std::strlen(versionText_)));
    ErrLog_PutLine(module, line);
  }
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    FormatEntry(i, line);
    ErrLog_PutLine(module, line);
  }
  std::memset(slots_, 0, sizeof slots_);
  newest_ = 0;
  oldest_ = 0;
}
