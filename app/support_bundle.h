#pragma once

#include "app/vendor_setting.h"
#include "platform/archive.h"
#include "platform/clock.h"
#include "platform/system_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The support bundle: one archive with what helps find out why the tool did
// not do its work: the update history, both programs' error logs and their
// settings, the recordings of the exchange with the scanner, what --version
// and --list say, the settings in effect and the system's facts. It takes no
// other file of the user's; each file is read only when it is a regular file
// reached without a symbolic link, and cut when larger than a cap.
struct BundleSources {
  std::string versionText;             // what --version says
  std::optional<std::string> listText; // what --list says; nothing: not asked, said why
  std::string listNote;                // why the list was not asked
  std::optional<VendorSetting> vendor; // the vendor id in effect
  std::string vendorError;             // why there is none in effect
  std::vector<platform::Fact> facts;   // the program's own (its dialog toolkit's version)
  std::string programFile;             // this program's file: its log and settings, and its sibling's
  std::string historyPath;
  std::string recordingsFolder;
};

// What the bundle's members are, by kind.
enum class BundleKind : std::uint8_t {
  kContents,
  kVersion,
  kList,
  kSettings,
  kSystem,
  kHistory,
  kLog,
  kLogSettings,
  kVendorSettings,
  kRecording,
};

// The kind as one word for scripts ("contents", "version", ...) and for a person.
const char* BundleKindWord(BundleKind kind) noexcept;
const char* BundleKindText(BundleKind kind) noexcept;

struct BundleEntry {
  std::string name; // in the archive, below its root folder
  BundleKind kind = BundleKind::kContents;
  std::uint64_t bytes = 0; // kept
  std::uint64_t size = 0;  // of the whole file
  bool cut() const noexcept { return bytes < size; }
};

// Caps: per file, and for the whole bundle (recordings past it are left out).
inline constexpr std::uint64_t kBundleFileCap = 8u * 1024 * 1024;
inline constexpr std::uint64_t kBundleTotalCap = 64u * 1024 * 1024;

struct Bundle {
  std::string root; // the folder every member lies in: the file's name without its ending
  std::vector<platform::ArchiveMember> members;
  std::vector<BundleEntry> entries; // the same, in order
};

// "rv38-update-report-20261218-1105": the default name, without its ending.
std::string BundleBaseName(const platform::SYSTEMTIME& time);

// Everything gathered, in memory.
Bundle GatherBundle(const BundleSources& sources, const std::string& root, std::int64_t mtime);

// The sibling program's file beside this one: rv38-update for
// rv38-update-cli and the other way round, the extension kept.
std::string SiblingProgramFile(const std::string& programFile);

// How writing the bundle went.
struct BundleWritten {
  enum class Result : std::uint8_t { kWritten, kExists, kNotPermitted, kNoFolder, kNoRoom, kNoArchive };
  Result result = Result::kWritten;
  std::string path;                 // the file written, or the one that could not be
  std::vector<BundleEntry> entries; // what it holds
  bool ok() const noexcept { return result == Result::kWritten; }
};

// Writes the bundle to `file` (never over anything at that name, never
// through a link), or with the default name in `folder` (a "-2", "-3", ...
// before the ending when that name is taken). Nothing is left behind when
// it fails.
BundleWritten WriteBundle(const BundleSources& sources, const std::optional<std::string>& file,
                          const std::string& folder);

// Why it failed, for a person.
const char* BundleFailureText(BundleWritten::Result result) noexcept;

// The program's file (GetModuleFileName of the instance).
std::string OwnProgramFile();
