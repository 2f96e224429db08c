/*
 * Turns the packets of a pcapng file into the commands, answers and absences that a replay plays.
 * One pass in file order sends USB transfers and tool events to separate handlers, which build up
 * the same list of commands. An OUT submission opens a command, and later IN completions attach to
 * the newest one. A command marked as leaving waits for the next "open" event, which fixes how
 * long the scanner was away. What cannot be used becomes a note or is passed over, and loading
 * fails only when the file cannot be read or yields no command.
 */
#include "sim/recording.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace sim {

namespace {

constexpr std::uint16_t kLinkUsbMmapped = 220;
constexpr std::uint16_t kLinkUser0 = 147;
constexpr std::size_t kUsbHeader = 64;

constexpr std::uint8_t kControl = 2;
constexpr std::uint8_t kBulk = 3;
// The top bit of an endpoint address gives the direction: 0x81 is endpoint 1 IN, 0x01 is endpoint
// 1 OUT.
constexpr std::uint8_t kDirectionIn = 0x80;

constexpr std::int32_t kTimedOut = -110;
constexpr std::int32_t kCancelled = -2;
constexpr std::int32_t kNoDevice = -19;

constexpr std::uint8_t kDeviceDescriptor = 1;
constexpr std::uint8_t kConfigurationDescriptor = 2;

// The fields of the 64-byte usbmon header a replay needs.
struct Urb {
  std::uint64_t id = 0;
  char type = 0; // 'S' submission, 'C' completion
  std::uint8_t transfer = 0;
  std::uint8_t endpoint = 0;
  std::int32_t status = 0;
  std::string data;
};

// Checks no bounds: the caller makes sure that sizeof(T) bytes exist at the offset. Copying also
// avoids a misaligned read.
template <typename T> T Field(const std::string& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v); // the file and this system are little-endian
  return v;
}

std::optional<Urb> UrbOf(const std::string& packet) {
  if (packet.size() < kUsbHeader) {
    return std::nullopt;
  }
  Urb u;
  u.id = Field<std::uint64_t>(packet, 0);
  u.type = packet[8];
  u.transfer = static_cast<std::uint8_t>(packet[9]);
  u.endpoint = static_cast<std::uint8_t>(packet[10]);
  u.status = Field<std::int32_t>(packet, 28);
  const std::uint32_t captured = Field<std::uint32_t>(packet, 36);
  // The header's length is capped by what the packet holds: a 100-byte packet that claims 50
  // captured bytes yields the 36 after its header.
  u.data = packet.substr(kUsbHeader, std::min<std::size_t>(captured, packet.size() - kUsbHeader));
  return u;
}

// A device descriptor then a configuration descriptor whose lengths agree.
bool SoundDescriptors(const std::vector<std::uint8_t>& d) {
  // The size test comes first, since the indexes up to d[21] rely on it.
  if (d.size() < 18 + 9 || d[0] != 18 || d[1] != kDeviceDescriptor || d[19] != kConfigurationDescriptor) {
    return false;
  }
  // The configuration's total length is little-endian: 0x20, 0x00 means 32, so both descriptors
  // together must be exactly 50 bytes.
  const std::size_t total = d[20] | (d[21] << 8);
  return total >= 9 && 18 + total == d.size();
}

std::string Where(const PcapngPacket& p) {
  return "byte " + std::to_string(p.offset);
}

// Serves one run only: Run moves the recording out at its end, and the other members keep their
// last values.
class Interpreter {
public:
  Recording Run(const PcapngFile& file) {
    for (const std::string& c : file.comments) {
      recording_.facts.push_back(c);
    }
    for (const PcapngPacket& p : file.packets) {
      // The index is not checked here, so each packet must name an interface in the file's list.
      const std::uint16_t link = file.interfaces[p.interface].linkType;
      if (link == kLinkUsbMmapped) {
        Transfer(p);
      } else if (link == kLinkUser0) {
        Event(p);
      }
    }
    if (answersBeforeAnyCommand_ > 0) {
      Note("skipped: " + std::to_string(answersBeforeAnyCommand_) +
           " answers before the first command (the replay answers commands only)");
    }
    if (descriptorParts_.size() == 2) {
      std::vector<std::uint8_t> d(descriptorParts_[0].begin(), descriptorParts_[0].end());
      d.insert(d.end(), descriptorParts_[1].begin(), descriptorParts_[1].end());
      if (SoundDescriptors(d)) {
        recording_.descriptors = std::move(d);
      } else {
        Note("the recorded descriptors make no sense: serving the default ones");
      }
    }
    if (!file.stopped.empty()) {
      Note("the file is read up to " + file.stopped);
    }
    return std::move(recording_);
  }

private:
  void Note(std::string text) { recording_.notes.push_back(std::move(text)); }

  RecordedCommand* Current() { return recording_.commands.empty() ? nullptr : &recording_.commands.back(); }

  void Transfer(const PcapngPacket& p) {
    const auto urb = UrbOf(p.data);
    if (!urb) {
      Note(Where(p) + ": a USB packet without its header, skipped");
      return;
    }
    const bool in = (urb->endpoint & kDirectionIn) != 0;
    if (urb->transfer == kControl && (urb->endpoint & 0x7F) == 0) {
      Descriptor(*urb);
    } else if (urb->transfer != kBulk) {
      return;
    } else if (!in && urb->type == 'S') {
      // The bytes of an OUT transfer come with its submission; its completion matters only when it
      // says that the device was gone.
      RecordedCommand c;
      c.bytes = urb->data;
      recording_.commands.push_back(std::move(c));
      submitted_ = p.micros;
      // An id seen again now points to the newer command, so a completion is matched with the
      // latest submission under that id.
      outUrbs_[urb->id] = recording_.commands.size() - 1;
    } else if (!in && urb->type == 'C') {
      const auto it = outUrbs_.find(urb->id);
      if (it != outUrbs_.end() && urb->status == kNoDevice) {
        Undelivered(it->second, p.micros);
      }
    } else if (in && urb->type == 'C') {
      Answer(*urb, p);
    }
  }

  // The scanner went before the command reached it: the one before is where it left.
  void Undelivered(std::size_t index, std::int64_t at) {
    auto& commands = recording_.commands;
    commands[index].undelivered = true;
    // With commands 0, 1 and 2, where 1 and then 2 fail, the first failure marks 0 as leaving and
    // the second finds it marked, so the earlier time stays. Without a delivered command before
    // it, none is marked.
    for (std::size_t i = index; i-- > 0;) {
      if (!commands[i].undelivered) {
        if (!commands[i].leaves) {
          Leave(i, at);
        }
        return;
      }
    }
  }

  void Answer(const Urb& urb, const PcapngPacket& p) {
    RecordedCommand* c = Current();
    if (c == nullptr) {
      ++answersBeforeAnyCommand_;
      return;
    }
    if (c->leaves) {
      return; // it was gone already
    }
    RecordedAnswer a;
    // Time stamps that go backwards say nothing of a delay.
    a.after = std::chrono::microseconds(std::max<std::int64_t>(0, p.micros - submitted_));
    switch (urb.status) {
    case 0:
      a.kind = RecordedAnswer::Kind::kPacket;
      a.bytes = urb.data;
      break;
    case kTimedOut:
    case kCancelled:
      a.kind = RecordedAnswer::Kind::kNothing;
      break;
    case kNoDevice:
      a.kind = RecordedAnswer::Kind::kGone;
      break;
    default:
      a.kind = RecordedAnswer::Kind::kFailed;
      break;
    }
    c->answers.push_back(std::move(a));
    // The answer is stored first, so the command keeps its kGone entry as well as the leaving
    // mark.
    if (urb.status == kNoDevice) {
      Leave(recording_.commands.size() - 1, p.micros);
    }
  }

  // Remembers only the latest leaver. One that is replaced before an "open" keeps backAfter unset,
  // which means that it never comes back.
  void Leave(std::size_t index, std::int64_t at) {
    recording_.commands[index].leaves = true;
    leftAt_ = at;
    leaver_ = index;
  }

  void Descriptor(const Urb& urb) {
    // Takes the first device descriptor and then the first configuration descriptor after it; once
    // both are held, later ones are ignored.
    if (urb.type != 'C' || urb.status != 0 || urb.data.size() < 2 || descriptorParts_.size() >= 2) {
      return;
    }
    const auto kind = static_cast<std::uint8_t>(urb.data[1]);
    const std::uint8_t expected = descriptorParts_.empty() ? kDeviceDescriptor : kConfigurationDescriptor;
    if (kind == expected) {
      descriptorParts_.push_back(urb.data);
    }
  }

  void Event(const PcapngPacket& p) {
    const std::string& text = p.data;
    // The space in the prefix keeps "open-failed " out of this branch.
    if (text.starts_with("open ")) {
      if (leaver_) {
        recording_.commands[*leaver_].backAfter =
            std::chrono::microseconds(std::max<std::int64_t>(0, p.micros - leftAt_));
        leaver_.reset();
      }
    } else if (text.starts_with("close ")) {
      RecordedCommand* c = Current();
      if (c != nullptr && !c->leaves && IsRestart(c->bytes)) {
        // The absence starts at the last answer, not at the close. Submitted at 5,000,000 with a
        // last answer after 20,000, it starts at 5,020,000; an open at 8,020,000 makes it 3
        // seconds.
        const std::int64_t at = c->answers.empty() ? p.micros : submitted_ + c->answers.back().after.count();
        Leave(recording_.commands.size() - 1, at);
      }
    } else if (text.starts_with("open-failed ")) {
      Note(Where(p) + ": the tool could not open the scanner then (" + text + "); the replay opens as usual");
    }
  }

  static bool IsRestart(const std::string& command) {
    for (std::string_view r : kRestartCommands) {
      if (command.starts_with(r)) {
        return true;
      }
    }
    return false;
  }

  Recording recording_;
  std::map<std::uint64_t, std::size_t> outUrbs_;
  std::int64_t submitted_ = 0;
  std::int64_t leftAt_ = 0;
  // An index, not a pointer, as the vector of commands may move its elements when it grows.
  std::optional<std::size_t> leaver_;
  std::vector<std::string> descriptorParts_;
  int answersBeforeAnyCommand_ = 0;
};

} // namespace

Recording RecordingOf(const PcapngFile& file) {
  return Interpreter().Run(file);
}

bool LoadRecording(const std::string& path, Recording* recording, std::string* error) {
  PcapngFile file;
  if (!ReadPcapngFile(path, &file, error)) {
    return false;
  }
  *recording = RecordingOf(file);
  // The caller's recording has already been overwritten here, even though the call fails.
  if (recording->commands.empty()) {
    if (error) {
      *error = path + ": no command in the recording" +
               (file.stopped.empty() ? std::string() : " (read up to " + file.stopped + ")");
    }
    return false;
  }
  return true;
}

} // namespace sim
