/*
 * Carries history entries between the scanner's info record, the HistoryEntry struct and JSON
 * members. EntryMembers writes the names that EntryFromJson reads back, so a name changed on one
 * side must change on the other; kVersionNames serves both for the versions. The braces, and the
 * record and run members, are left to the caller.
 */
#include "update/history.h"

#include "platform/clock.h"
#include "platform/process_facts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace update {

namespace {

template <std::size_t N> std::string Field(const char (&field)[N]) {
  // Bounded by the field's size, so a field filled to its last byte without a NUL is not read past
  // its end.
  return std::string(field, strnlen(field, N));
}

// Puts a comma whenever something is already there; a member appended by hand, as the status is,
// must bring its own.
void AddText(std::string& out, const char* name, const std::string& value) {
  if (!out.empty()) {
    out += ',';
  }
  out += platform::JsonString(name);
  out += ':';
  out += platform::JsonString(value);
}

// firmware1_<when>, sum1_<when>, firmware2_<when>, sum2_<when>.
constexpr const char* kVersionNames[2][4] = {
    {"firmware1_before", "sum1_before", "firmware2_before", "sum2_before"},
    {"firmware1_after", "sum1_after", "firmware2_after", "sum2_after"},
};

void AddVersions(std::string& out, const char* const (&names)[4], const std::optional<FirmwareVersions>& v) {
  if (v) {
    AddText(out, names[0], v->firmware1);
    AddText(out, names[1], v->sum1);
    AddText(out, names[2], v->firmware2);
    AddText(out, names[3], v->sum2);
  }
}

std::optional<FirmwareVersions> VersionsFrom(const platform::JsonValue& value,
                                             const char* const (&names)[4]) {
  // The first name decides for all four, since AddVersions writes the whole group or nothing.
  if (value.Find(names[0]) == nullptr) {
    return std::nullopt;
  }
  return FirmwareVersions{value.TextOf(names[0]), value.TextOf(names[1]), value.TextOf(names[2]),
                          value.TextOf(names[3])};
}

} // namespace

FirmwareVersions VersionsOf(const TQ_DV_INFO& info) {
  return {Field(info.szFw1Version), Field(info.szFw1Sum), Field(info.szFw2Version), Field(info.szFw2Sum)};
}

void SetScanner(HistoryEntry& entry, const TQ_DV_INFO& info) {
  entry.model = Field(info.szModelName);
  entry.serial = Field(info.szSerialNo);
  entry.before = VersionsOf(info);
}

std::string EntryMembers(const HistoryEntry& entry) {
  std::string out;
  AddText(out, "time", entry.time);
  if (!entry.ended.empty()) {
    AddText(out, "ended", entry.ended);
  }
  AddText(out, "program", entry.program);
  AddText(out, "device", entry.device);
  AddText(out, "model", entry.model);
  AddText(out, "serial", entry.serial);
  AddVersions(out, kVersionNames[0], entry.before);
  AddVersions(out, kVersionNames[1], entry.after);
  AddText(out, "outcome", entry.outcome);
  // An unset status is left out, which keeps it apart from 0, a session that went well. The fixed
  // comma is right because the time member is already in place.
  if (entry.status) {
    out += ",\"status\":" + std::to_string(*entry.status);
  }
  if (!entry.log.empty()) {
    AddText(out, "log", entry.log);
  }
  // The fates go out only beside a problem; set without one, they are not recorded.
  if (!entry.problem.empty()) {
    AddText(out, "problem", entry.problem);
    AddText(out, "firmware1_fate", entry.fate1);
    AddText(out, "firmware2_fate", entry.fate2);
  }
  return out;
}

std::optional<HistoryEntry> EntryFromJson(const platform::JsonValue& value) {
  if (value.kind != platform::JsonValue::Kind::Object) {
    return std::nullopt;
  }
  HistoryEntry entry;
  entry.time = value.TextOf("time");
  entry.ended = value.TextOf("ended");
  entry.program = value.TextOf("program");
  entry.device = value.TextOf("device");
  entry.model = value.TextOf("model");
  entry.serial = value.TextOf("serial");
  entry.before = VersionsFrom(value, kVersionNames[0]);
  entry.after = VersionsFrom(value, kVersionNames[1]);
  entry.outcome = value.TextOf("outcome");
  entry.status = value.Uint32Of("status");
  entry.log = value.TextOf("log");
  entry.problem = value.TextOf("problem");
  entry.fate1 = value.TextOf("firmware1_fate");
  entry.fate2 = value.TextOf("firmware2_fate");
  return entry;
}

std::string LocalTimeText() {
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  const int offset = platform::UtcOffsetMinutes();
  // The sign is printed by itself and the digits come from the absolute value: -210 minutes gives
  // 210 / 60 = 3 and 210 % 60 = 30, so "-03:30". Dividing the negative offset would put a second
  // sign into the minutes.
  const int away = std::abs(offset);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, offset < 0 ? '-' : '+', away / 60, away % 60);
  return text;
}

} // namespace update
