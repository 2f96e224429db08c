#pragma once

#include "device/info.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>

// The update history: one entry for every session of the tool that reached a
// scanner, kept in the user's state folder whatever the error log does, so
// that support can tell which scanner got which firmware when.
namespace update {

// The versions and sums of both firmwares as a scanner reported them.
struct FirmwareVersions {
  std::string firmware1;
  std::string sum1;
  std::string firmware2;
  std::string sum2;

  friend bool operator==(const FirmwareVersions&, const FirmwareVersions&) = default;
};

FirmwareVersions VersionsOf(const TQ_DV_INFO& info);

// Outcomes of an entry besides tq::OutcomeWord's: writing began and no end
// was recorded, and its program is gone (killed, crashed, the power lost), or
// still at it.
inline constexpr char kInterrupted[] = "interrupted";
inline constexpr char kWriting[] = "writing";
// A problem of an entry: after a restart the scanner could not be asked who
// it is, and the run stopped.
inline constexpr char kIdentityUnchecked[] = "identity-unchecked";

struct HistoryEntry {
  std::string time;  // when the scanner was read, or writing began (ISO 8601, local with offset)
  std::string ended; // when the writing ended; empty for a session that wrote nothing or did not end
  std::string program;
  std::string device; // the scanner's device path
  std::string model;
  std::string serial;
  std::optional<FirmwareVersions> before; // as read when the scanner was opened
  std::optional<FirmwareVersions> after;  // as read back after an update
  std::string outcome;                    // tq::OutcomeWord, kInterrupted or kWriting
  std::optional<std::uint32_t> status;    // the session's status (0 when it went well)
  std::string log;                        // the error log, when one was written
  // Why a write stopped, when the run knows more than its status
  // (kIdentityUnchecked), and then what became of each firmware
  // (update::FateWord).
  std::string problem;
  std::string fate1;
  std::string fate2;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The scanner's model, serial number and versions before, from its record.
void SetScanner(HistoryEntry& entry, const TQ_DV_INFO& info);

// The entry's JSON members, comma-separated without braces: what both the
// history file and the console tool's "history" event carry.
std::string EntryMembers(const HistoryEntry& entry);
// The entry of a parsed line; nothing when it is not an object.
std::optional<HistoryEntry> EntryFromJson(const platform::JsonValue& value);

// The local time now as ISO 8601 with the offset to UTC:
// "2024-05-06T07:08:09+09:00".
std::string LocalTimeText();

} // namespace update
