/*
 * Turns one session's opens, transfers, notes and end into blocks of a recording file. The first
 * Opened makes room in the folder and creates the file; until then the other calls write nothing.
 * The public methods that record take lock_, build one block at a time in block_ and hand it to
 * Put, which checks the room left. The private methods expect lock_ to be held already. A failed
 * create or write ends in Off, and End or the destructor closes the file, after which later calls
 * add nothing.
 */
#include "transport/recording/recorder.h"

#include "platform/clock.h"
#include "platform/path_separator.h"
#include "platform/process_facts.h"

#include <algorithm>
#include <cstdio>

namespace recording {

namespace {

// A block's worth of room at the start, so that a session's transfers
// allocate nothing.
constexpr std::size_t kBlockCapacity = 64 * 1024;
constexpr char kDescriptorComment[] = "descriptors at open (not sent to the device)";

struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

// The UTC calendar time of a count of microseconds since 1970.
Civil CivilOf(std::uint64_t micros) {
  const std::int64_t seconds = static_cast<std::int64_t>(micros / 1000000);
  std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  // Days to a date in the proleptic Gregorian calendar.
  days += 719468;
  // Day 0 is now 0000-03-01, and an era is 400 years of 146097 days. The input is unsigned, so no
  // negative era arises.
  const std::int64_t era = days / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, so a leap day is the last day of its year and shifts no other month;
  // January and February then belong to the next calendar year. For 1970-01-01, doe is 135080, yoe
  // 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const int year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400) + (month <= 2 ? 1 : 0);
  return {year,
          month,
          day,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest / 60 % 60),
          static_cast<unsigned>(rest % 60)};
}

// A path as an event's value: no blank, so that the value ends where the
// next one begins.
std::string PathValue(std::string_view path) {
  std::string value(path);
  std::replace(value.begin(), value.end(), ' ', '?');
  return value;
}

} // namespace

const char* OffWord(OffReason reason) noexcept {
  switch (reason) {
  case OffReason::kNoFolder:
    return "no-folder";
  case OffReason::kNotRegular:
    return "not-regular";
  case OffReason::kNotPermitted:
    return "not-permitted";
  case OffReason::kNoSpace:
    return "no-space";
  case OffReason::kOther:
    break;
  }
  return "failed";
}

// The fixed-width UTC time comes first, so names sort by age as text. Process 321 of "tool" at
// 2024-05-06T07:08:09Z gives 20240506-070809-321-tool.pcapng.
std::string FileName(std::uint64_t utcMicros, std::uint32_t pid, std::string_view program) {
  const Civil t = CivilOf(utcMicros);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02u%02u%02u-%lu-", t.year, t.month, t.day, t.hour,
                t.minute, t.second, static_cast<unsigned long>(pid));
  return std::string(stamp).append(program).append(kSuffix);
}

std::string IsoTime(std::uint64_t utcMicros) {
  const Civil t = CivilOf(utcMicros);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

Recorder::Recorder(SessionFacts facts, std::string folder, Teller tell, Limits limits)
    : facts_(std::move(facts)), folder_(std::move(folder)), tell_(std::move(tell)), limits_(limits),
      started_(platform::UtcMicroseconds()) {
  block_.reserve(kBlockCapacity);
}

Recorder::~Recorder() {
  const std::lock_guard<std::mutex> hold(lock_);
  FinishLocked();
}

std::string Recorder::path() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return file_ ? path_ : std::string();
}

// tell_ runs with lock_ held, so it must not call back into this recorder; what it throws is
// dropped. Only the first reason is told.
void Recorder::Off(OffReason why) {
  if (off_) {
    return;
  }
  off_ = true;
  file_.Close();
  if (tell_) {
    try {
      tell_(path_, why);
    } catch (...) {
    }
  }
}

bool Recorder::MakeFile() {
  // Set before anything can fail, so that a failed attempt is not repeated at the next open.
  tried_ = true;
  if (folder_.empty() || !platform::MakeOwnFolder(folder_)) {
    path_ = folder_;
    Off(OffReason::kNoFolder);
    return false;
  }
  const std::string separator(1, platform::kDirSeparator);
  path_ = folder_ + separator + FileName(started_, platform::CurrentProcessId(), facts_.program);
  // The newest first, within the bound together with this one at its largest.
  std::vector<platform::RecordingEntry> kept = platform::ListRecordings(folder_, kSuffix);
  // Starts at this file's largest size. With the default limits that leaves 32 MiB for older
  // files.
  std::uint64_t total = limits_.session;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    total += it->bytes;
    // total still counts a removed file, so once the bound is passed, every entry the loop reaches
    // later goes too.
    if (total > limits_.folder) {
      platform::RemoveRecording(folder_ + separator + it->name);
    }
  }
  std::vector<std::pair<std::string, std::string>> comments;
  comments.emplace_back("recording", "1");
  comments.emplace_back("tool", facts_.program + " " + facts_.version);
  comments.insert(comments.end(), facts_.comments.begin(), facts_.comments.end());
  if (facts_.late) {
    // Runs with lock_ held, so it must not call this recorder.
    const auto late = facts_.late();
    comments.insert(comments.end(), late.begin(), late.end());
  }
  comments.emplace_back("system", facts_.system);
  comments.emplace_back("started", IsoTime(started_));
  SectionFacts section;
  section.system = facts_.system;
  const std::string application = facts_.program + " " + facts_.version;
  section.application = application;
  // section holds views into these strings, so comments has to be complete here: a later insert
  // could move them.
  for (const auto& [key, value] : comments) {
    section.comments.emplace_back(key, value);
  }
  block_.clear();
  AppendHead(block_, section);
  file_ =
      platform::RecordingFile::Create(path_, block_.data(), block_.size(), limits_.session, kUnwrittenType);
  if (!file_) {
    switch (file_.error()) {
    case platform::RecordingFileError::kNotRegular:
      Off(OffReason::kNotRegular);
      break;
    case platform::RecordingFileError::kNotPermitted:
      Off(OffReason::kNotPermitted);
      break;
    case platform::RecordingFileError::kNoSpace:
      Off(OffReason::kNoSpace);
      break;
    case platform::RecordingFileError::kNone:
    case platform::RecordingFileError::kOther:
      Off(OffReason::kOther);
      break;
    }
    return false;
  }
  return true;
}

// Too little room returns false but leaves the recording on; only a failed write turns it off.
// Packets pass endRoom as keepFree and events pass 0, so with the defaults packets stop 64 KiB
// early and events can use that rest.
bool Recorder::Put(std::uint64_t keepFree) {
  if (!file_) {
    return false;
  }
  if (block_.size() + keepFree > file_.room()) {
    return false;
  }
  if (!file_.Append(block_.data(), block_.size())) {
    Off(file_.error() == platform::RecordingFileError::kNoSpace ? OffReason::kNoSpace : OffReason::kOther);
    return false;
  }
  return true;
}

// Put's result is ignored: an event that finds no room is dropped uncounted.
void Recorder::Event(std::string_view line, std::uint64_t micros) {
  block_.clear();
  AppendEvent(block_, micros, line);
  Put(0);
}

void Recorder::Packet(const platform::DeviceFacts& device, TransferType type, std::uint8_t endpoint,
                      bool completion, const std::uint8_t* setup, std::int32_t status,
                      std::uint32_t urbLength, const void* data, std::uint32_t length, std::uint64_t micros,
                      std::string_view comment) {
  UsbPacket packet;
  packet.urbId = urbId_;
  packet.completion = completion;
  packet.type = type;
  packet.endpoint = endpoint;
  packet.device = device.address;
  packet.bus = device.bus;
  packet.setup = setup;
  packet.status = status;
  packet.urbLength = urbLength;
  packet.data = static_cast<const std::uint8_t*>(data);
  packet.dataLength = data != nullptr ? length : 0;
  // Nothing is captured without data or after the cut, but dataLength keeps the full count. Of
  // 1572864 bytes, 1048576 are captured.
  packet.captured = data == nullptr || cut_ ? 0 : std::min(length, kPacketBytesLimit);
  packet.micros = micros;
  packet.comment = comment;
  block_.clear();
  AppendUsbPacket(block_, packet);
  if (!Put(limits_.endRoom)) {
    // Counts packets, so one transfer can add two; End writes the number as a note.
    ++left_;
  }
}

// Writes the descriptors already held in device as if control transfers had read them;
// kDescriptorComment tells the reader they were not sent. An empty descriptor is left out.
// Submission and completion share one urbId_, which lets a reader pair them.
void Recorder::Descriptors(const platform::DeviceFacts& device, std::uint64_t micros) {
  const std::vector<std::uint8_t>* parts[] = {&device.deviceDescriptor, &device.configDescriptor};
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::uint8_t>& bytes = *parts[i];
    if (bytes.empty()) {
      continue;
    }
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 0xFFFF));
    std::uint8_t setup[8];
    DescriptorSetup(setup, i == 1, static_cast<std::uint16_t>(length));
    ++urbId_;
    Packet(device, TransferType::kControl, 0x80, false, setup, kInProgress, length, nullptr, 0, micros,
           kDescriptorComment);
    Packet(device, TransferType::kControl, 0x80, true, nullptr, 0, length, bytes.data(), length, micros,
           kDescriptorComment);
  }
}

void Recorder::Opened(std::string_view path, const platform::DeviceFacts& device) {
  // Read before the lock, so that waiting for another thread does not delay the recorded time.
  const std::uint64_t now = platform::UtcMicroseconds();
  const std::lock_guard<std::mutex> hold(lock_);
  if (ended_ || off_ || (!tried_ && !MakeFile()) || !file_) {
    return;
  }
  try {
    Event("open path=" + PathValue(path), now);
    Descriptors(device, now);
  } catch (...) {
  }
}

void Recorder::OpenFailed(std::string_view path, std::uint32_t status) {
  const std::uint64_t now = platform::UtcMicroseconds();
  const std::lock_guard<std::mutex> hold(lock_);
  // Makes no file, so failures before the first successful open are not recorded.
  if (file_ && !ended_) {
    try {
      Event("open-failed path=" + PathValue(path) + " status=" + std::to_string(status), now);
    } catch (...) {
    }
  }
}

void Recorder::Closed(std::string_view path) {
  const std::uint64_t now = platform::UtcMicroseconds();
  const std::lock_guard<std::mutex> hold(lock_);
  if (file_ && !ended_) {
    try {
      Event("close path=" + PathValue(path), now);
    } catch (...) {
    }
  }
}

// Called once the transfer has ended: both packets are written together, each with its own time.
// File order can therefore differ from time order when transfers overlap.
void Recorder::Transfer(const platform::DeviceFacts& device, bool in, const void* data, std::uint32_t asked,
                        std::uint32_t done, Status status, std::uint32_t error, std::uint64_t beganMicros,
                        std::uint64_t endedMicros) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!file_ || ended_) {
    return;
  }
  // Checked before the transfer and latched, so its two packets are treated alike and the note is
  // written once at most.
  if (!cut_ && file_.size() >= limits_.cutBytesAt) {
    cut_ = true;
    try {
      Event("note text=the recording reached " + std::to_string(limits_.cutBytesAt) +
                " bytes: the transfers that follow are recorded without their bytes",
            beganMicros);
    } catch (...) {
    }
  }
  ++urbId_;
  const std::uint8_t endpoint = in ? device.inEndpoint : device.outEndpoint;
  char buffer[40];
  const std::string_view comment = StatusComment(status, error, buffer);
  // Bytes go with the completion for a read and with the submission for a write. Before the cut, a
  // write of 64 bytes that ends after 10 still records all 64, with 10 as the completion's length.
  if (in) {
    Packet(device, TransferType::kBulk, endpoint, false, nullptr, kInProgress, asked, nullptr, 0, beganMicros,
           {});
    Packet(device, TransferType::kBulk, endpoint, true, nullptr, UsbStatus(status), done,
           done > 0 ? data : nullptr, done, endedMicros, comment);
  } else {
    Packet(device, TransferType::kBulk, endpoint, false, nullptr, kInProgress, asked,
           asked > 0 ? data : nullptr, asked, beganMicros, {});
    Packet(device, TransferType::kBulk, endpoint, true, nullptr, UsbStatus(status), done, nullptr, 0,
           endedMicros, comment);
  }
}

void Recorder::Note(std::string_view text) {
  const std::uint64_t now = platform::UtcMicroseconds();
  const std::lock_guard<std::mutex> hold(lock_);
  if (file_ && !ended_) {
    try {
      Event("note text=" + std::string(text), now);
    } catch (...) {
    }
  }
}

void Recorder::SetReason(std::string_view reason) {
  const std::lock_guard<std::mutex> hold(lock_);
  try {
    reason_ = reason;
  } catch (...) {
  }
}

// Only the first call writes. Its events may use the room Put held back from packets, and the file
// is closed even if building them throws.
void Recorder::End(std::string_view reason, int exitStatus) {
  const std::uint64_t now = platform::UtcMicroseconds();
  const std::lock_guard<std::mutex> hold(lock_);
  if (ended_) {
    return;
  }
  try {
    if (file_ && left_ > 0) {
      Event("note text=" + std::to_string(left_) + " packets after the recording was full are left out", now);
    }
    if (file_) {
      Event("end reason=" + std::string(reason) + " exit=" + std::to_string(exitStatus), now);
    }
  } catch (...) {
  }
  FinishLocked();
}

// The copy is taken in its own scope because the other End locks lock_ again, and one thread
// cannot lock a std::mutex twice.
void Recorder::End(int exitStatus) {
  std::string reason;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    reason = reason_;
  }
  End(reason, exitStatus);
}

// Runs again in the destructor after End; ended_ keeps the recording methods from writing.
void Recorder::FinishLocked() {
  ended_ = true;
  file_.Close();
}

} // namespace recording
