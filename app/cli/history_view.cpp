/*
 * Turns what update::ReadHistory returns into text for a person or into one JSON object a line.
 * ShowHistory deals with an unreadable history first and returns 1; otherwise the entries go, in
 * the order they were read, through PrintEntry for text or update::EntryMembers for events.
 * PrintEntry passes an entry's own strings through console::TerminalText, while words for outcomes
 * and fates are swapped for fixed texts. No state is kept between calls.
 */
#include "app/cli/history_view.h"

#include "framework/console/outcome.h"
#include "framework/console/text.h"
#include "resources/texts.h"
#include "update/history_file.h"
#include "update/run_user.h"

#include <cstdio>

namespace {

constexpr char kHistoryReason[] = "history";

// "2024-05-06T07:08:09+09:00" as "2024-05-06 07:08:09": the local time as
// it was, without the offset.
std::string Shown(const std::string& time) {
  // Nineteen characters reach from the year to the seconds, so the offset falls away. A shorter
  // string is taken whole, and an empty one stays empty.
  std::string shown = time.substr(0, 19);
  // The size test comes first because a damaged or short time may have no character at index 10.
  if (shown.size() > 10 && shown[10] == 'T') {
    shown[10] = ' ';
  }
  return console::TerminalText(shown);
}

// The interrupted and writing words have history texts of their own, so they are matched before
// the rest goes through tq::OutcomeOfWord, and they return without a status code.
std::string OutcomeSaid(const update::HistoryEntry& entry) {
  if (entry.outcome == update::kInterrupted) {
    return texts::history::kInterrupted;
  }
  if (entry.outcome == update::kWriting) {
    return texts::history::kWriting;
  }
  std::string said = console::OutcomeText(tq::OutcomeOfWord(entry.outcome));
  // A success needs no code; a failure's code is what to report.
  if (entry.status && *entry.status != 0) {
    // Eight hex digits and the NUL fit well within 16 bytes. The cast shows a negative status by
    // its bit pattern: -1 becomes ffffffff.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(*entry.status));
    said += texts::Fill(texts::history::kStatus, {hex});
  }
  return said;
}

// What became of a firmware, from its word in the entry.
const char* FateSaid(const std::string& word, int firmware) {
  const bool first = firmware == 1;
  if (word == update::FateWord(update::FirmwareFate::Written)) {
    return first ? texts::run::kFirmware1Written : texts::run::kFirmware2Written;
  }
  if (word == update::FateWord(update::FirmwareFate::NotNeeded)) {
    return first ? texts::run::kFirmware1NotNeeded : texts::run::kFirmware2NotNeeded;
  }
  // Every other word ends here, an empty or unknown one included, so a firmware is called written
  // only when the entry says exactly that.
  return first ? texts::run::kFirmware1NotWritten : texts::run::kFirmware2NotWritten;
}

std::string Version(const std::string& version, const std::string& sum) {
  return console::TerminalText(texts::Fill(texts::history::kVersion, {version, sum}));
}

void PrintEntry(const update::HistoryEntry& entry, std::ostream& out) {
  std::string when = Shown(entry.time);
  // An entry without an end time shows its start alone, with no dash.
  if (!entry.ended.empty()) {
    when += " - " + Shown(entry.ended);
  }
  out << texts::Fill(texts::history::kHeading,
                     {when, console::TerminalText(entry.program), OutcomeSaid(entry)})
      << '\n';
  out << texts::Fill(texts::history::kScanner,
                     {console::TerminalText(entry.model), console::TerminalText(entry.serial),
                      console::TerminalText(entry.device)})
      << '\n';
  if (entry.before) {
    const update::FirmwareVersions& b = *entry.before;
    // Null when only the versions from before are known; both "after" parts are then empty and the
    // lines show the old version without an arrow.
    const update::FirmwareVersions* a = entry.after ? &*entry.after : nullptr;
    const std::string after1 = a ? texts::history::kArrow + Version(a->firmware1, a->sum1) : "";
    const std::string after2 = a ? texts::history::kArrow + Version(a->firmware2, a->sum2) : "";
    out << texts::Fill(texts::history::kFirmware,
                       {texts::history::kFirmware1, Version(b.firmware1, b.sum1), after1})
        << '\n';
    out << texts::Fill(texts::history::kFirmware,
                       {texts::history::kFirmware2, Version(b.firmware2, b.sum2), after2})
        << '\n';
  }
  if (entry.problem == update::kIdentityUnchecked) {
    out << texts::Fill(texts::history::kIdentityUnchecked,
                       {std::string(FateSaid(entry.fate1, 1)) + FateSaid(entry.fate2, 2)})
        << '\n';
  }
  if (!entry.log.empty()) {
    out << texts::Fill(texts::history::kLog, {console::TerminalText(entry.log)}) << '\n';
  }
}

// The reason goes between the quotes unescaped, so callers must pass a plain word that needs no
// JSON escaping.
void PrintResult(std::ostream& out, const char* reason, int exit) {
  out << "{\"event\":\"result\",\"reason\":\"" << reason << "\",\"exit\":" << exit << "}\n";
}

} // namespace

int ShowHistory(const std::string& path, bool json, std::ostream& out, std::ostream& err,
                const char* program) {
  // An empty path never reaches ReadHistory; it is given the Unusable status so that the failure
  // branch below handles it too.
  const update::HistoryRead read = path.empty()
                                       ? update::HistoryRead{update::HistoryRead::Status::Unusable, {}}
                                       : update::ReadHistory(path);
  if (read.status == update::HistoryRead::Status::Unusable ||
      read.status == update::HistoryRead::Status::NotPermitted) {
    // The empty path is tested first because it shares the Unusable status with a path that was
    // tried and could not be used.
    const char* why = path.empty() ? texts::history::kNoHome
                      : read.status == update::HistoryRead::Status::NotPermitted
                          ? texts::history::kNotPermitted
                          : texts::history::kNotRegular;
    err << program << ": " << texts::Fill(texts::history::kUnusable, {console::TerminalText(path), why})
        << '\n';
    // The reason for the failure is on err; a script reading out still gets a closing result
    // event.
    if (json) {
      PrintResult(out, tq::OutcomeWord(tq::Outcome::Failed), 1);
    }
    out.flush();
    return 1;
  }
  if (json) {
    for (const update::HistoryEntry& entry : read.entries) {
      out << "{\"event\":\"history\"," << update::EntryMembers(entry) << "}\n";
    }
    // With no entries this is the only line written, still with exit 0.
    PrintResult(out, kHistoryReason, 0);
  } else if (read.entries.empty()) {
    out << texts::history::kNone << '\n';
  } else {
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
      // The blank line goes before each entry except the first, so none trails after the last.
      out << (i > 0 ? "\n" : "");
      PrintEntry(read.entries[i], out);
    }
  }
  out.flush();
  return 0;
}
