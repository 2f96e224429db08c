#pragma once

#include "platform/types.h"

#include <cstdint>

// The communication history of one command channel: the last frames sent and
// received, kept in a fixed ring of 15 slots (at most 14 shown) so that a
// failure report can show what passed just before it. Recording allocates
// nothing and writes nothing.
class CommHistory {
public:
  static constexpr int kSlots = 15;
  static constexpr int kDataSize = 128;
  static constexpr int kVersionTextSize = 128;
  static constexpr int kLineSize = 256; // a rendered line: 255 characters and NUL

  static constexpr char kSent = '<';
  static constexpr char kReceived = '>';
  static constexpr char kNote = ';';

  // Records a frame ('<' or '>') of the given full length, or a note (';').
  void Record(char direction, std::int32_t length, const void* data) noexcept;
  // Records the note ("Send Error", "Recv Error").
  void RecordNote(const char* text) noexcept;

  // The version line of the information query (at most 127 characters).
  void SetVersionText(const char* text) noexcept;
  const char* VersionText() const noexcept { return versionText_; }

  // Entries shown: (newest - oldest + 15) mod 15.
  int Count() const noexcept;
  // Renders entry i (0 = oldest shown) into out; returns its length.
  int FormatEntry(int i, char (&out)[kLineSize]) const noexcept;

  // Writes the version line (if any) and every shown entry, oldest first,
  // unstamped through the error log under the module; then empties the ring.
  void WriteOut(platform::HMODULE module) noexcept;

private:
  struct Entry {
    std::uint32_t time;
    char direction;
    std::int32_t length;
    unsigned char data[kDataSize];
  };

  Entry slots_[kSlots] = {};
  std::int32_t newest_ = 0;
  std::int32_t oldest_ = 0;
  char versionText_[kVersionTextSize] = {};
};
