#pragma once

#include "platform/record_file.h"
#include "update/history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The history file: JSON lines, each a "start" record (writing began) or an
// "end" record (a session's whole entry), tied by a run id. An end supersedes
// its start; a start left alone is an interrupted write. Past kHistoryLimit
// bytes the oldest lines go, down to about kHistoryKept; reading looks at the
// last kHistoryLimit bytes only, whatever the file's size.
namespace update {

inline constexpr std::uint64_t kHistoryLimit = 256 * 1024;
inline constexpr std::uint64_t kHistoryKept = 128 * 1024;

// $XDG_STATE_HOME/rv38-update/history.jsonl (in %LOCALAPPDATA%\rv38-update
// on Windows); empty without a home folder.
std::string HistoryPath();

// One session's records. Nothing it does fails the session: a file it cannot
// use (a symbolic link, a folder, a full disk) just keeps no history, which
// Failure tells.
class HistoryWriter {
public:
  explicit HistoryWriter(std::string path) : path_(std::move(path)) {}

  // Writing begins: a start record with the entry so far (outcome
  // "interrupted"), flushed before anything is sent and held until Finish.
  bool Begin(const HistoryEntry& entry);
  // The session's entry: its end record, which supersedes Begin's.
  bool Finish(const HistoryEntry& entry);

  // Why the last record was not written; empty when it was.
  const std::string& Failure() const noexcept { return failure_; }

private:
  bool Append(const char* record, const HistoryEntry& entry);
  // Opens the file (made with its folder when missing), trimmed when too big.
  bool Open();

  std::string path_;
  platform::RecordFile file_;
  std::string run_;
  std::string failure_;
};

struct HistoryRead {
  // Unusable: something other than a regular file at its name;
  // NotPermitted: a file this user may not read.
  enum class Status : std::uint8_t { Read, Missing, Unusable, NotPermitted };
  Status status = Status::Missing;
  std::vector<HistoryEntry> entries; // newest first
};

// The entries of the file at path. Lines that are not records (a damaged
// file, a line cut short by a crash) are skipped.
HistoryRead ReadHistory(const std::string& path);

// The newest write of the scanner with this serial number (trailing blanks
// ignored), when it did not end well: interrupted, or failed once writing had
// begun. Nothing when that write went through or is going on now, or the
// history has none.
std::optional<HistoryEntry> UnfinishedWrite(const std::string& path, std::string_view serial);

} // namespace update
