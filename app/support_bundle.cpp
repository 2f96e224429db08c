/*
 * Collects texts, settings, history, logs and recordings into one archive and writes it as a new
 * file. WriteBundle chooses the name, has GatherBundle collect the members, packs them and saves
 * the result. GatherBundle works through a Gatherer, which counts the bytes against the bundle's
 * total cap and notes what became of each file. The order of the calls is a ranking: earlier
 * members take the room first, so the recordings, added last, are the first to be cut or left out.
 */
#include "app/support_bundle.h"

#include "diag/errlog.h"
#include "platform/bundle_files.h"
#include "platform/module.h"
#include "platform/path_separator.h"
#include "resources/texts.h"
#include "transport/vendor_id.h"

#include <cstdio>

namespace {

constexpr char kProgramPrefix[] = "rv38-update";
constexpr char kCliSuffix[] = "-cli";
constexpr char kRuleFile[] = "60-rv38-update.rules";
constexpr char kRecordingSuffix[] = ".pcapng";
// 65536 bytes for each settings file; a longer one keeps its start.
constexpr std::uint64_t kSettingsCap = 64 * 1024;
// The highest number put behind a default name. With the plain name and "-2" to "-99", 99 names
// are tried.
constexpr int kMaxSuffix = 99;

struct KindNames {
  BundleKind kind;
  const char* word;
  const char* text;
};

// Both lookups below search this table and fall back to the contents' word or text, so a new kind
// without a row would pass for contents.
constexpr KindNames kKinds[] = {
    {BundleKind::kContents, "contents", texts::report::kWhatContents},
    {BundleKind::kVersion, "version", texts::report::kWhatVersion},
    {BundleKind::kList, "list", texts::report::kWhatList},
    {BundleKind::kSettings, "settings", texts::report::kWhatSettings},
    {BundleKind::kSystem, "system", texts::report::kWhatSystem},
    {BundleKind::kHistory, "history", texts::report::kWhatHistory},
    {BundleKind::kLog, "log", texts::report::kWhatLog},
    {BundleKind::kLogSettings, "log-settings", texts::report::kWhatLogSettings},
    {BundleKind::kVendorSettings, "vendor-settings", texts::report::kWhatVendorSettings},
    {BundleKind::kRecording, "recording", texts::report::kWhatRecording},
};

// A file name from the disk as a member's name: anything but a plain
// character becomes '_', so no name climbs out of the root or hides.
std::string SafeName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    safe += plain ? c : '_';
  }
  // An empty name becomes "_" and ".." becomes "_..", so neither can stand for a folder.
  if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) {
    safe = "_" + safe;
  }
  return safe;
}

std::string BaseName(const std::string& path) {
  // Without a separator npos + 1 wraps to 0, and the whole path is the name.
  return path.substr(path.find_last_of(platform::kPathSeparators) + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of(platform::kPathSeparators);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Keeps two lists in step: the members with their bytes for the archive, and the entries that
// describe them. Add appends to both and Finish puts the contents at the front of both. Finish
// moves the bundle out, so it has to be the last call.
class Gatherer {
public:
  Gatherer(std::string root, std::int64_t mtime) : root_(std::move(root)), mtime_(mtime) {}

  // Texts are never cut, but they do count towards the total. The size 0 makes Add take the text's
  // own length as its full size.
  void AddText(const std::string& name, BundleKind kind, std::string text) {
    Add(name, kind, std::move(text), 0);
  }

  // A file of the user's: its state goes into the contents either way.
  void AddFile(const std::string& name, BundleKind kind, const std::string& path, std::uint64_t cap,
               bool keepEnd) {
    if (path.empty()) {
      return;
    }
    // Asked before reading, so the notes can tell a missing file from one that is there but cannot
    // be included.
    if (!platform::SomethingAt(path)) {
      Note(path + ": missing");
      return;
    }
    // The values are unsigned and texts may push the total past the cap, so subtracting without
    // the comparison could wrap to a huge room.
    const std::uint64_t room = kBundleTotalCap > total_ ? kBundleTotalCap - total_ : 0;
    if (room == 0) {
      Note(path + ": left out, the bundle is full");
      return;
    }
    // The smaller limit applies: with a cap of 64 KiB and 10 KiB of room left, 10 KiB are read.
    const std::optional<platform::CappedRead> read =
        platform::ReadRegularFile(path, cap < room ? cap : room, keepEnd);
    if (!read) {
      Note(path + ": not included (not a regular file, a symbolic link, or not readable)");
      return;
    }
    std::string said = path + " -> " + name;
    if (read->cut()) {
      said += " (cut: " + std::string(keepEnd ? "the last " : "the first ") +
              std::to_string(read->bytes.size()) + " of " + std::to_string(read->size) + " bytes)";
    }
    Note(said);
    Add(name, kind, read->bytes, read->size);
  }

  void Note(const std::string& line) { notes_ += line + "\n"; }

  Bundle Finish() {
    // Written last because it lists the others. It does not list itself, and its bytes are not
    // counted in the total.
    std::string contents = "Support bundle of the RV-38T/LM firmware update tool.\n\nMembers:\n";
    for (const BundleEntry& e : bundle_.entries) {
      contents += "  " + e.name + "  " + BundleKindWord(e.kind) + "  " + std::to_string(e.bytes) + " bytes" +
                  (e.cut() ? " (cut from " + std::to_string(e.size) + ")" : "") + "\n";
    }
    contents += "\nFiles looked at:\n" + notes_;
    // The contents come first in the archive.
    bundle_.members.insert(bundle_.members.begin(), Member("contents.txt", contents));
    bundle_.entries.insert(bundle_.entries.begin(), BundleEntry{"contents.txt", BundleKind::kContents,
                                                                contents.size(), contents.size()});
    bundle_.root = root_;
    return std::move(bundle_);
  }

private:
  platform::ArchiveMember Member(const std::string& name, std::string bytes) const {
    return platform::ArchiveMember{root_ + "/" + name, std::move(bytes), mtime_};
  }

  void Add(const std::string& name, BundleKind kind, std::string bytes, std::uint64_t size) {
    // The length must be read before the bytes are moved into the member below. A file of 70000
    // bytes cut to 65536 keeps both numbers; a text, passed with size 0, gets its length twice.
    BundleEntry entry{name, kind, bytes.size(), size > bytes.size() ? size : bytes.size()};
    total_ += bytes.size();
    bundle_.members.push_back(Member(name, std::move(bytes)));
    bundle_.entries.push_back(std::move(entry));
  }

  std::string root_;
  std::int64_t mtime_;
  std::uint64_t total_ = 0;
  std::string notes_;
  Bundle bundle_;
};

// Tells where each setting, log and history file is expected and whether it is there, without
// reading any of them. The sibling is the other program's file and may be empty.
std::string SettingsText(const BundleSources& sources, const std::string& sibling) {
  std::string text;
  if (sources.vendor) {
    text += "vendor id: " + tqcommio::FormatId(sources.vendor->id) + "\n";
    text += std::string("vendor id source: ") + VendorSourceWord(sources.vendor->source) + "\n";
    if (!sources.vendor->file.empty()) {
      text += "vendor id file: " + sources.vendor->file + "\n";
    }
  } else {
    // Without a vendor id the reason for the refusal is reported in its place, and the rest of the
    // text still follows.
    text += "vendor id: refused: " + sources.vendorError + "\n";
  }
  text += "scanner.ini looked for at, in order:\n";
  for (const VendorSettingsPlace& place : VendorSettingsPlaces()) {
    text += "  " + place.file + (place.system ? "  (the machine's)" : "  (the user's)") +
            (platform::SomethingAt(place.file) ? "  present" : "  missing") + "\n";
  }
  for (const std::string& program : {sources.programFile, sibling}) {
    if (program.empty()) {
      continue;
    }
    const std::string log = ErrLog_FilePathOf(program);
    const std::string settings = ErrLog_SettingsPathOf(program);
    text += "program: " + program + (platform::SomethingAt(program) ? "" : "  (missing)") + "\n";
    text += "  error log: " + log + (platform::SomethingAt(log) ? "  present" : "  missing") + "\n";
    text += "  error log settings: " + settings +
            (platform::SomethingAt(settings) ? "  present" : "  missing") +
            " (the log is written with /ErrLog unless [ErrorLog] Enable=0)\n";
  }
  text += "update history: " + sources.historyPath + "\n";
  text += "recordings: " + sources.recordingsFolder + "\n";
  return text;
}

std::string SystemText(const BundleSources& sources) {
  std::string text;
  for (const platform::Fact& fact : platform::SystemFacts()) {
    text += fact.first + ": " + fact.second + "\n";
  }
  for (const platform::Fact& fact : sources.facts) {
    text += fact.first + ": " + fact.second + "\n";
  }
  const std::vector<platform::Fact> rules = platform::UdevRulePlaces(kRuleFile);
  // Where there are no places for the rule, the section is left out altogether.
  if (!rules.empty()) {
    text += "udev rule:\n";
    for (const platform::Fact& place : rules) {
      text += "  " + place.first + "  " + place.second + "\n";
    }
  }
  // The USB list needs a vendor id, so it is missing when the setting was refused.
  if (sources.vendor) {
    const std::vector<std::string> nodes = platform::UsbNodesOfVendor(sources.vendor->id);
    text += "USB devices of vendor " + tqcommio::FormatId(sources.vendor->id) + ":" +
            (nodes.empty() ? " none\n" : "\n");
    for (const std::string& node : nodes) {
      text += "  " + node + "\n";
    }
  }
  return text;
}

} // namespace

const char* BundleKindWord(BundleKind kind) noexcept {
  for (const KindNames& k : kKinds) {
    if (k.kind == kind) {
      return k.word;
    }
  }
  return "contents";
}

const char* BundleKindText(BundleKind kind) noexcept {
  for (const KindNames& k : kKinds) {
    if (k.kind == kind) {
      return k.text;
    }
  }
  return texts::report::kWhatContents;
}

// The name is only exact to the minute, so two reports within one minute share it; WriteBundle
// numbers the second.
std::string BundleBaseName(const platform::SYSTEMTIME& time) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-report-%04u%02u%02u-%02u%02u", kProgramPrefix, time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute);
  return name;
}

// Works on the name alone: "bin/rv38-update.exe" gives "bin/rv38-update-cli.exe" and the other way
// round. A program with another name has no sibling and gives an empty string. Whether the file
// exists is not checked here.
std::string SiblingProgramFile(const std::string& programFile) {
  if (programFile.empty()) {
    return {};
  }
  const std::string folder = FolderOf(programFile);
  std::string name = BaseName(programFile);
  std::string extension;
  // A dot in first place starts a hidden file's name, not an extension.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    extension = name.substr(dot);
    name.erase(dot);
  }
  const std::string cli = std::string(kProgramPrefix) + kCliSuffix;
  if (name == cli) {
    name = kProgramPrefix;
  } else if (name == kProgramPrefix) {
    name = cli;
  } else {
    return {};
  }
  return (folder.empty() ? std::string() : folder + platform::kDirSeparator) + name + extension;
}

std::string OwnProgramFile() {
  char path[4097] = {};
  const platform::DWORD n = platform::GetModuleFileNameA(platform::InstanceHandle(), path, sizeof path);
  // 0 means failure and a full buffer means the path was cut. Both give an empty string, which the
  // functions here take as an unknown program and skip.
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// `root` becomes the folder in front of every member's name and `mtime` the time on every member.
// A source that is missing or cannot be read leaves a note and does not stop the gathering.
Bundle GatherBundle(const BundleSources& sources, const std::string& root, std::int64_t mtime) {
  Gatherer g(root, mtime);
  const std::string sibling = SiblingProgramFile(sources.programFile);
  g.AddText("version.txt", BundleKind::kVersion, sources.versionText);
  if (sources.listText) {
    g.AddText("list.txt", BundleKind::kList, *sources.listText);
  } else {
    g.Note("list: not asked: " + sources.listNote);
  }
  g.AddText("settings.txt", BundleKind::kSettings, SettingsText(sources, sibling));
  g.AddText("system.txt", BundleKind::kSystem, SystemText(sources));
  // Cut at the front when too long, so the latest lines survive; the logs below are treated the
  // same way.
  g.AddFile("history.jsonl", BundleKind::kHistory, sources.historyPath, kBundleFileCap, true);
  // Both programs' logs and switches, whichever of them ran.
  for (const std::string& program : {sources.programFile, sibling}) {
    if (program.empty()) {
      continue;
    }
    // "rv38-update.exe" leads to "logs/rv38-update.log" and "settings/rv38-update.ini", so the two
    // programs' files stay apart.
    std::string name = BaseName(program);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
      name.erase(dot);
    }
    name = SafeName(name);
    g.AddFile("logs/" + name + ".log", BundleKind::kLog, ErrLog_FilePathOf(program), kBundleFileCap, true);
    g.AddFile("settings/" + name + ".ini", BundleKind::kLogSettings, ErrLog_SettingsPathOf(program),
              kSettingsCap, false);
  }
  int machine = 0;
  for (const VendorSettingsPlace& place : VendorSettingsPlaces()) {
    const std::string folder =
        place.system ? "settings/machine-" + std::to_string(++machine) : "settings/user";
    g.AddFile(folder + "/scanner.ini", BundleKind::kVendorSettings, place.file, kSettingsCap, false);
  }
  if (!sources.recordingsFolder.empty()) {
    const std::vector<std::string> names =
        platform::RegularFilesIn(sources.recordingsFolder, kRecordingSuffix);
    // Without this note an empty folder would leave no trace in the contents.
    if (names.empty()) {
      g.Note(sources.recordingsFolder + ": no recordings");
    }
    for (const std::string& name : names) {
      // A recording cut keeps its start: the blocks before the cut still read.
      g.AddFile("recordings/" + SafeName(name), BundleKind::kRecording,
                sources.recordingsFolder + platform::kDirSeparator + name, kBundleFileCap, false);
    }
  }
  return g.Finish();
}

const char* BundleFailureText(BundleWritten::Result result) noexcept {
  switch (result) {
  case BundleWritten::Result::kExists:
    return texts::report::kExists;
  case BundleWritten::Result::kNotPermitted:
    return texts::report::kNotPermitted;
  case BundleWritten::Result::kNoFolder:
    return texts::report::kNoFolder;
  case BundleWritten::Result::kNoArchive:
    return texts::report::kNoArchive;
  case BundleWritten::Result::kNoRoom:
  // Listed only to complete the switch. The function is meant for failures; asked about kWritten,
  // it would still return the no-room text.
  case BundleWritten::Result::kWritten:
    break;
  }
  return texts::report::kNoRoom;
}

BundleWritten WriteBundle(const BundleSources& sources, const std::optional<std::string>& file,
                          const std::string& folder) {
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  // Serves as the default file name and as the folder inside the archive. The folder keeps this
  // name even when the file gets a number or the caller chose another path.
  const std::string base = BundleBaseName(now);
  const std::string suffix = platform::ArchiveSuffix();
  const std::string prefix = folder.empty() ? std::string() : folder + platform::kDirSeparator;
  BundleWritten written;
  written.path = file ? *file : prefix + base + suffix;
  const Bundle bundle = GatherBundle(sources, base, platform::UnixTimeNow());
  std::string error;
  // Packed once, before the loop, so each further name tried gets the same bytes.
  const std::optional<std::string> bytes = platform::PackArchive(bundle.members, &error);
  if (!bytes) {
    written.result = BundleWritten::Result::kNoArchive;
    return written;
  }
  // n counts the names tried. If the plain name is taken, n = 1 leads to "-2", and so on until n =
  // 98 leads to "-99"; if that is taken too, the result is kExists. A path given by the caller is
  // tried once and never changed.
  for (int n = 1;; ++n) {
    const platform::NewFileError e = platform::WriteNewFile(written.path, *bytes);
    if (e == platform::NewFileError::kExists && !file && n < kMaxSuffix) {
      // The default name is taken: the next free one, never over it.
      written.path = prefix + base + "-" + std::to_string(n + 1) + suffix;
      continue;
    }
    switch (e) {
    case platform::NewFileError::kNone:
      // Filled in only on success, so after a failure the caller gets the path and the reason but
      // no entries.
      written.entries = bundle.entries;
      return written;
    case platform::NewFileError::kExists:
      written.result = BundleWritten::Result::kExists;
      return written;
    case platform::NewFileError::kNotPermitted:
      written.result = BundleWritten::Result::kNotPermitted;
      return written;
    case platform::NewFileError::kNoFolder:
      written.result = BundleWritten::Result::kNoFolder;
      return written;
    case platform::NewFileError::kOther:
      written.result = BundleWritten::Result::kNoRoom;
      return written;
    }
  }
}
