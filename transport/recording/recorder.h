#pragma once

#include "platform/device_file.h"
#include "platform/recording_file.h"
#include "transport/recording/pcapng.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One session's recording of its exchange with the scanner
// (docs/recordings.md). The file is made at the first successful open, in
// the recordings folder, whose older files go so that all of them stay
// within kFolderLimit. Nothing it meets stops the session: a file that
// cannot be made or written is told once, and the session goes on without.
namespace recording {

// What the recordings of one user take together at most, and one session's
// file. Past kCutBytesAt a transfer is recorded without its bytes; the last
// kEndRoom bytes are kept for the notes and the end.
inline constexpr std::uint64_t kFolderLimit = 64ull << 20;
inline constexpr std::uint64_t kSessionLimit = 32ull << 20;
inline constexpr std::uint64_t kCutBytesAt = 24ull << 20;
inline constexpr std::uint64_t kEndRoom = 64ull << 10;
// The bytes of one packet beyond this are cut (nothing the tool exchanges
// comes near it).
inline constexpr std::uint32_t kPacketBytesLimit = 1u << 20;
inline constexpr char kSuffix[] = ".pcapng";

// The session's facts, told in the section header.
struct SessionFacts {
  std::string program; // "rv38-update-cli"
  std::string version; // "1.4.0"
  std::string system;  // "Linux 6.1.0-28-amd64 x86_64"
  // Further "key: value" comments after tool (firmware1, firmware2, ...).
  std::vector<std::pair<std::string, std::string>> comments;
  // Asked when the file is made: facts known only by then (the vendor id in effect).
  std::function<std::vector<std::pair<std::string, std::string>>()> late;
};

// The bounds in force: the constants above, smaller ones in tests.
struct Limits {
  std::uint64_t folder = kFolderLimit;
  std::uint64_t session = kSessionLimit;
  std::uint64_t cutBytesAt = kCutBytesAt;
  std::uint64_t endRoom = kEndRoom;
};

// Why a recording is off.
enum class OffReason : std::uint8_t { kNoFolder, kNotRegular, kNotPermitted, kNoSpace, kOther };
// The word scripts read: "no-folder", "not-regular", "not-permitted", "no-space", "failed".
const char* OffWord(OffReason reason) noexcept;

// <yyyymmdd>-<hhmmss>-<pid>-<program>.pcapng, the time in UTC.
std::string FileName(std::uint64_t utcMicros, std::uint32_t pid, std::string_view program);
// "2024-05-06T07:08:09Z".
std::string IsoTime(std::uint64_t utcMicros);

class Recorder {
public:
  // Told once when the recording goes off: the file's path and why.
  using Teller = std::function<void(const std::string& path, OffReason why)>;

  // folder: where recordings are kept (empty: nowhere, which is told at the
  // first open). Nothing is made before the first Opened.
  Recorder(SessionFacts facts, std::string folder, Teller tell, Limits limits = {});
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Opened(std::string_view path, const platform::DeviceFacts& device);
  void OpenFailed(std::string_view path, std::uint32_t status);
  void Closed(std::string_view path);
  // One transfer: its bytes (sent, or received: `done` of them), how much
  // was asked, how it ended and when it began and ended.
  void Transfer(const platform::DeviceFacts& device, bool in, const void* data, std::uint32_t asked,
                std::uint32_t done, Status status, std::uint32_t error, std::uint64_t beganMicros,
                std::uint64_t endedMicros);
  void Note(std::string_view text);
  // The session's reason word, for an end told with the exit status only.
  void SetReason(std::string_view reason);
  // The end event; the file is finished and closed.
  void End(std::string_view reason, int exitStatus);
  void End(int exitStatus);

  // The file's path, once made.
  std::string path() const;

private:
  bool MakeFile();
  void Off(OffReason why);
  void Event(std::string_view line, std::uint64_t micros);
  bool Put(std::uint64_t extraRoom);
  void Packet(const platform::DeviceFacts& device, TransferType type, std::uint8_t endpoint, bool completion,
              const std::uint8_t* setup, std::int32_t status, std::uint32_t urbLength, const void* data,
              std::uint32_t length, std::uint64_t micros, std::string_view comment);
  void Descriptors(const platform::DeviceFacts& device, std::uint64_t micros);
  void FinishLocked();

  mutable std::mutex lock_;
  SessionFacts facts_;
  std::string folder_;
  Teller tell_;
  Limits limits_;
  std::uint64_t started_;
  std::string path_;
  platform::RecordingFile file_;
  Bytes block_; // one block at a time, kept for its capacity
  std::string reason_ = "failed";
  std::uint64_t urbId_ = 0;
  std::uint64_t left_ = 0; // transfers past the end of the file: counted only
  bool tried_ = false;     // the file was made, or could not be
  bool off_ = false;
  bool cut_ = false; // the bytes are cut from here on
  bool ended_ = false;
};

} // namespace recording
