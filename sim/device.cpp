/*
 * Answers each command with the packets a scanner would send, without touching a connection.
 * Handle records the command, passes it to the replay when there is one, and otherwise picks at
 * most one fault, gets an Answer by refusing or executing, lets Spoil damage it and has Pack turn
 * it into a Reply. A download lives in session_ between commands: PD opens it and erases the
 * flash, FD lines write to it, and DD installs the result and closes it. An FD or DD outside that
 * order is refused.
 */
#include "sim/device.h"

#include "sim/replay.h"
#include "sim/srecord.h"

#include <algorithm>

namespace sim {

namespace {

constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kCr = 0x0D;

// Refusal kinds: the command itself, or its parameter (a bad record, a bad
// firmware number).
constexpr char kRefuseCommand = '1';
constexpr char kRefuseParameter = '2';

std::string Acknowledge() {
  return std::string{kAck, '0'};
}
std::string Refusal(char kind) {
  return std::string{kNak, kind};
}

// Echo, result characters, one separator byte, data.
std::string Response(std::string_view command, std::string_view result, std::string_view data = {}) {
  std::string r(command.substr(0, 2));
  // A one-byte command is filled with a blank so that the result characters stay at bytes 2 and 3:
  // "X" with "Q1" gives "X Q1,".
  r.resize(2, ' ');
  r += result;
  r += ',';
  r += data;
  return r;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// The device keeps a reference to the options, so they must outlive it. The identification is cut
// or filled with blanks to exactly 36 characters.
Device::Device(const Options& options) : options_(options) {
  state_.model = options.model;
  state_.serial = options.serial;
  state_.identification = options.identification;
  state_.identification.resize(36, ' ');
  state_.hardwareVersion = options.hardwareVersion;
  state_.di = options.di;
  state_.firmware = options.firmware;
  if (options.replay) {
    replay_ = std::make_unique<ReplayDevice>(options.replay, options.replaySpeed);
  }
}

Device::~Device() = default;

std::optional<std::chrono::milliseconds> ComeBackAfter(const Reply& reply, const Options& options) {
  switch (reply.comeBack) {
  case ComeBack::kAfterDelay:
    return reply.comeBackDelay;
  case ComeBack::kNever:
    return std::nullopt;
  case ComeBack::kAsOptions:
    break;
  }
  if (options.restart != RestartPolicy::kAfterDelay) {
    return std::nullopt;
  }
  return options.restartDelay;
}

const Fault* Device::MatchFault(std::string_view command, int fdLine) const {
  // Handle has already added the present command, so the first one has number 1.
  const int number = static_cast<int>(commands_.size());
  // The order of the faults matters: the search ends at the first match, so a kAny fault hides
  // those after it.
  for (const Fault& f : options_.faults) {
    switch (f.trigger) {
    case TriggerKind::kAny:
      return &f;
    case TriggerKind::kCommandNumber:
      if (f.number == number) {
        return &f;
      }
      break;
    case TriggerKind::kCommandName:
      if (StartsWith(command, f.name)) {
        return &f;
      }
      break;
    case TriggerKind::kFdLine:
      if (fdLine != 0 && f.number == fdLine) {
        return &f;
      }
      break;
    }
  }
  return nullptr;
}

Reply Device::Handle(std::string_view command) {
  commands_.emplace_back(command);
  if (replay_) {
    return replay_->Handle(command);
  }
  Reply reply;
  if (options_.dummy && command == "Disconnect") {
    // The tool's farewell on the dummy pipe: no answer, the connection ends.
    reply.close = true;
    return reply;
  }

  const bool isFd = StartsWith(command, "FD");
  int fdLine = 0;
  if (isFd && session_.firmware != 0) {
    fdLine = ++session_.received;
  }
  const Fault* fault = MatchFault(command, fdLine);
  if (fault != nullptr && fault->action == FaultAction::kNoAck) {
    return reply;
  }
  if (fault != nullptr && fault->action == FaultAction::kStall) {
    reply.stall = true;
    reply.close = true;
    session_.firmware = 0;
    return reply;
  }
  Answer answer = AnswerOrRefuse(command, fault);
  reply.restart = answer.restart;
  reply.event = answer.event;
  if (fault != nullptr) {
    Spoil(*fault, answer, reply);
  }
  Pack(answer, isFd, reply);
  if (fault != nullptr && fault->action == FaultAction::kDuplicate) {
    // The copy is needed because a vector can't insert its own elements into itself. delayBefore
    // stays 1, so the repeated pair goes out without the line delay.
    const auto once = reply.packets;
    reply.packets.insert(reply.packets.end(), once.begin(), once.end());
  }
  return reply;
}

// Refusals and device errors leave the command unexecuted.
Device::Answer Device::AnswerOrRefuse(std::string_view command, const Fault* fault) {
  Answer answer;
  if (fault != nullptr && fault->action == FaultAction::kNak) {
    answer.ack = Refusal(fault->nakKind);
  } else if (fault != nullptr && fault->action == FaultAction::kDeviceError) {
    answer.ack = Acknowledge();
    answer.response = Response(command, fault->resultChars);
  } else {
    answer = Execute(command);
  }
  return answer;
}

// The faults that spoil the answer of an executed command.
void Device::Spoil(const Fault& fault, Answer& answer, Reply& reply) {
  switch (fault.action) {
  case FaultAction::kNoResponse:
    answer.response.clear();
    break;
  case FaultAction::kShortAck:
    answer.ack.resize(1);
    break;
  case FaultAction::kShortResponse:
    // The minimum keeps an empty response empty, where resize alone would fill it with zero bytes;
    // "SN00,SIM000001" becomes "SN00".
    answer.response.resize(std::min<std::size_t>(answer.response.size(), 4));
    break;
  case FaultAction::kGarbled:
    if (answer.response.size() > 2) {
      std::fill(answer.response.begin() + 2, answer.response.end(), '?');
    }
    break;
  case FaultAction::kWrongEcho:
    for (std::size_t i = 0; i < 2 && i < answer.response.size(); ++i) {
      // Flipping 0x20 turns "SN" into "sn".
      answer.response[i] = static_cast<char>(answer.response[i] ^ 0x20);
    }
    break;
  case FaultAction::kDisconnect:
    reply.close = true;
    // The command has been executed by now, so an accepted FD line is in the flash even though its
    // download ends here.
    session_.firmware = 0;
    break;
  default:
    break;
  }
}

// The acknowledge, then the response (after the per-line delay for FD).
void Device::Pack(const Answer& answer, bool isFd, Reply& reply) const {
  reply.packets.push_back(answer.ack);
  // Index 1 is the response; after a refusal it equals packets.size(), so no delay applies.
  reply.delayBefore = 1;
  if (!answer.response.empty()) {
    reply.packets.push_back(answer.response);
    if (isFd) {
      reply.delay = options_.lineDelay;
    }
  }
}

void Device::ConnectionClosed() {
  session_.firmware = 0;
}

Device::Answer Device::Execute(std::string_view command) {
  Answer a;
  a.ack = Acknowledge();
  if (command == "ID") {
    a.response = Response(command, "00", state_.identification);
  } else if (command == "MN") {
    a.response = Response(command, "00", state_.model);
  } else if (command == "SN") {
    a.response = Response(command, "00", state_.serial);
  } else if (command == "FV0" || command == "FV1") {
    // FV0 reads entry 0, which is firmware 1; with the default texts the answer is "FV00,V15
    // ,D1A2".
    const FirmwareInfo& fw = state_.firmware[command[2] - '0'];
    a.response = Response(command, "00", fw.version + ',' + fw.sum);
  } else if (command == "HV") {
    a.response = Response(command, "00", state_.hardwareVersion);
  } else if (command == "DI") {
    a.response = Response(command, "00", std::string(1, state_.di));
  } else if (StartsWith(command, "PD")) {
    // Checked before session_ changes, so PD2 is refused and an open download stays open.
    if (command != "PD0" && command != "PD1") {
      a.ack = Refusal(kRefuseParameter);
      return a;
    }
    // A new download erases that firmware's flash, also after an abandoned one.
    session_ = Session{command[2] - '0' + 1, 0, 0};
    flash_[session_.firmware - 1].Erase();
    a.response = Response(command, "00");
  } else if (StartsWith(command, "FD")) {
    return FlashLine(command);
  } else if (command == "DD") {
    return FinishDownload(command);
  } else {
    a.ack = Refusal(kRefuseCommand);
  }
  return a;
}

Device::Answer Device::FlashLine(std::string_view command) {
  Answer a;
  if (session_.firmware == 0) {
    a.ack = Refusal(kRefuseCommand); // no download open
    return a;
  }
  // "FD", the line, one CR, and a second CR when the command would otherwise be 16 bytes.
  std::string_view line = command.substr(2);
  if (line.empty() || line.back() != kCr) {
    a.ack = Refusal(kRefuseParameter);
    return a;
  }
  line.remove_suffix(1);
  // A 13-character line with one CR would make 2 + 13 + 1 = 16 bytes, so it comes with two and has
  // 17. A 14-character line with one CR has 17 bytes as well, hence the look at the last
  // character.
  if (command.size() == 17 && !line.empty() && line.back() == kCr) {
    line.remove_suffix(1);
  }
  Record record;
  // Write runs only for a parsed data record; other records are accepted without touching the
  // flash. A range outside the flash is refused like a malformed line.
  if (ParseRecord(line, &record) != RecordError::kNone ||
      (record.IsData() && !flash_[session_.firmware - 1].Write(record.address, record.data))) {
    a.ack = Refusal(kRefuseParameter);
    return a;
  }
  ++session_.accepted;
  a.ack = Acknowledge();
  a.response = Response(command, "00");
  return a;
}

Device::Answer Device::FinishDownload(std::string_view command) {
  Answer a;
  if (session_.firmware == 0) {
    a.ack = Refusal(kRefuseCommand);
    return a;
  }
  const int n = session_.firmware;
  const Flash& flash = flash_[n - 1];
  const std::uint16_t computed = flash.ComputeSum();
  // A sum that disagrees with the image's own word is still installed: the
  // scanner reports what it computed, and the tool sees the wrong sum then.
  FirmwareInfo& fw = state_.firmware[n - 1];
  fw.version = options_.versionAfterRestart[n - 1].value_or(flash.VersionText());
  fw.sum = SumText(computed);
  a.event = "firmware " + std::to_string(n) + " installed: " + std::to_string(session_.accepted) +
            " lines, version \"" + fw.version + "\", sum " + fw.sum + " (image says " +
            SumText(flash.StoredSum()) + ")";
  // Closing the download here makes a second DD a refused command until the next PD.
  session_.firmware = 0;
  ++restarts_;
  a.ack = Acknowledge();
  a.response = Response(command, "00");
  a.restart = true;
  return a;
}

} // namespace sim
