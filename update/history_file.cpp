#include "update/history_file.h"

#include "platform/app_files.h"
#include "platform/last_error.h"
#include "platform/own_file.h"
#include "platform/process_facts.h"
#include "resources/outcome.h"
#include "resources/texts.h"
#include "transport/scanner_claim.h"

#include <filesystem>
#include <map>
#include <set>
#include <string_view>

namespace update {

namespace {

constexpr char kAppFolder[] = "rv38-update";
constexpr char kFileName[] = "history.jsonl";

// Up to the last `window` bytes of the file, from the first line that starts
// inside them (the whole file when it is no bigger); `offset`, when given,
// gets where in the file they begin.
std::string TailLines(platform::OwnFile& file, std::uint64_t window, std::uint64_t* offset = nullptr) {
  const std::uint64_t size = file.size();
  std::uint64_t start = size > window ? size - window : 0;
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  const long got = file.ReadAt(start, tail.data(), tail.size());
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (start > 0) {
    const std::size_t lf = tail.find('\n');
    const std::size_t cut = lf == std::string::npos ? tail.size() : lf + 1;
    tail.erase(0, cut);
    start += cut;
  }
  if (offset != nullptr) {
    *offset = start;
  }
  return tail;
}

const char* OpenFailure(platform::RecordOpenError error) {
  switch (error) {
  case platform::RecordOpenError::kNotPermitted:
    return texts::console::kHistoryNoPermission;
  case platform::RecordOpenError::kNotRegular:
    return texts::console::kHistoryNotRegular;
  case platform::RecordOpenError::kNone:
  case platform::RecordOpenError::kOther:
    break;
  }
  return texts::console::kHistoryNotOpened;
}

} // namespace

std::string HistoryPath() {
  return platform::UserAppFilePath(kFileName, platform::AppFileKind::kState, kAppFolder);
}

bool HistoryWriter::Open() {
  if (file_) {
    return true;
  }
  if (path_.empty()) {
    failure_ = texts::console::kHistoryNoHome;
    return false;
  }
  if (!platform::MakeAppFileFolder(path_)) {
    failure_ = texts::console::kHistoryNoFolder;
    return false;
  }
  file_ = platform::RecordFile::OpenForAppending(path_);
  // Not while another run writes: its start's mark would stay with the old
  // file, and its write be told as interrupted. A later session trims it.
  if (file_ && file_.size() > kHistoryLimit && !platform::AnyRecordBeingWritten(path_)) {
    file_.Close();
    platform::OwnFile old = platform::OwnFile::OpenForReading(path_);
    if (old) {
      const std::string kept = TailLines(old, kHistoryKept);
      old.Close();
      platform::ReplaceFileContents(path_, kept);
    }
    file_ = platform::RecordFile::OpenForAppending(path_);
  }
  if (!file_) {
    failure_ = OpenFailure(file_.openError());
    return false;
  }
  return true;
}

bool HistoryWriter::Append(const char* record, const HistoryEntry& entry) {
  if (!Open()) {
    return false;
  }
  std::string line = "{\"record\":";
  line += platform::JsonString(record);
  line += ",\"run\":";
  line += platform::JsonString(run_);
  line += ',';
  line += EntryMembers(entry);
  line += "}\n";
  if (!file_.AppendLine(line)) {
    failure_ = texts::console::kHistoryNotWritten;
    return false;
  }
  failure_.clear();
  return true;
}

bool HistoryWriter::Begin(const HistoryEntry& entry) {
  run_ = std::to_string(platform::CurrentProcessId()) + "-" + entry.time;
  HistoryEntry started = entry;
  started.outcome = kInterrupted;
  const bool written = Append("start", started);
  if (written) {
    // Only tells readers that this start is a write going on; the records are
    // written either way.
    file_.HoldRecord(file_.lastLineOffset());
  }
  return written;
}

bool HistoryWriter::Finish(const HistoryEntry& entry) {
  if (run_.empty()) {
    run_ = std::to_string(platform::CurrentProcessId()) + "-" + entry.time;
  }
  const bool written = Append("end", entry);
  file_.Close();
  return written;
}

namespace {

// A scanner's newest start without an end, when a copy of the tool (of any
// user, any runtime folder) holds its serial number's lock now, is a write
// going on, not an interrupted one. Older ones of that scanner stay
// interrupted.
void MarkScannersBeingWritten(std::vector<HistoryEntry>& entries) {
  std::set<std::string> seen;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->outcome != kInterrupted || entry->serial.empty() || !seen.insert(entry->serial).second) {
      continue;
    }
    if (tqcommio::ScannerClaimedElsewhere(tqcommio::SerialKey(entry->serial))) {
      entry->outcome = kWriting;
    }
  }
}

} // namespace

HistoryRead ReadHistory(const std::string& path) {
  HistoryRead read;
  platform::OwnFile file = platform::OwnFile::OpenForReading(path);
  if (!file) {
    // Windows refuses a folder as access denied too.
    std::error_code error;
    const bool folder = std::filesystem::is_directory(std::u8string(path.begin(), path.end()), error);
    read.status = file.NotFound() ? HistoryRead::Status::Missing
                  : file.openError() == platform::ERROR_ACCESS_DENIED && !folder
                      ? HistoryRead::Status::NotPermitted
                      : HistoryRead::Status::Unusable;
    return read;
  }
  read.status = HistoryRead::Status::Read;
  std::uint64_t base = 0;
  const std::string text = TailLines(file, kHistoryLimit, &base);
  file.Close();

  // In file order; a start's place is taken by its end.
  std::vector<HistoryEntry> entries;
  std::map<std::string, std::size_t, std::less<>> openStarts;
  std::map<std::size_t, std::uint64_t> startOffsets; // entry -> where its start record lies
  for (std::size_t from = 0; from < text.size();) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) {
      break; // cut short: not a record
    }
    const std::string_view line(text.data() + from, lf - from);
    const std::uint64_t lineOffset = base + from;
    from = lf + 1;
    const std::optional<platform::JsonValue> value = platform::ParseJson(line);
    std::optional<HistoryEntry> entry = value ? EntryFromJson(*value) : std::nullopt;
    if (!entry) {
      continue;
    }
    const std::string record = value->TextOf("record");
    const std::string run = value->TextOf("run");
    if (record == "start") {
      entry->outcome = kInterrupted;
      entry->ended.clear();
      openStarts[run] = entries.size();
      startOffsets[entries.size()] = lineOffset;
      entries.push_back(std::move(*entry));
    } else if (record == "end") {
      if (const auto start = openStarts.find(run); start != openStarts.end()) {
        entries[start->second] = std::move(*entry);
        startOffsets.erase(start->second);
        openStarts.erase(start);
      } else {
        entries.push_back(std::move(*entry));
      }
    }
  }
  // A start without an end whose writer still holds it is a run going on
  // right now, whatever ended after it began.
  std::vector<std::uint64_t> offsets;
  for (const auto& [index, offset] : startOffsets) {
    offsets.push_back(offset);
  }
  const std::vector<bool> held = platform::RecordsBeingWritten(path, offsets);
  std::size_t i = 0;
  for (const auto& [index, offset] : startOffsets) {
    if (held[i++]) {
      entries[index].outcome = kWriting;
    }
  }
  MarkScannersBeingWritten(entries);
  read.entries.assign(entries.rbegin(), entries.rend());
  return read;
}

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

std::optional<HistoryEntry> UnfinishedWrite(const std::string& path, std::string_view serial) {
  if (Trimmed(serial).empty()) {
    return std::nullopt;
  }
  for (const HistoryEntry& entry : ReadHistory(path).entries) {
    const bool wrote = !entry.ended.empty() || entry.outcome == kInterrupted || entry.outcome == kWriting;
    if (!wrote || Trimmed(entry.serial) != Trimmed(serial)) {
      continue;
    }
    // The newest write of this scanner decides.
    const bool updated = entry.outcome == tq::OutcomeWord(tq::Outcome::Updated);
    if (updated || entry.outcome == kWriting) {
      return std::nullopt;
    }
    return entry;
  }
  return std::nullopt;
}

} // namespace update
