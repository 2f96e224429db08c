/*
 * Turns option text, from the command line or a scenario file, into an Options object. Both ways
 * end in ApplyOption, which looks the key up in the kOptions table and calls that row's function;
 * the function checks the value and sets its field only when the value is good. The same table
 * feeds IsFlagOption and the option list of OptionsHelp, so parsing and help agree on the keys.
 * Errors travel as false plus a message, and LoadScenario puts the file and line in front. Two
 * further checks compare finished options with the defaults to tell which ones were used.
 */
#include "sim/options.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// Returns false so that callers can fail and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, std::string message) {
  if (error) {
    *error = std::move(message);
  }
  return false;
}

bool IsPrintable(std::string_view text) {
  for (char c : text) {
    // A byte from 0x80 fails in both cases: it is negative where char is signed and above 0x7E
    // where it is not. Empty text passes, so callers that need characters check the length.
    if (c < 0x20 || c > 0x7E) {
      return false;
    }
  }
  return true;
}

// The whole text must be a number from min to max, both included. from_chars takes no leading
// blank or plus sign, so " 5" and "+5" fail; "12x" fails because the parse ends before the x. On
// failure *out keeps its value.
bool ParseNumber(std::string_view text, long long min, long long max, long long* out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v < min || v > max) {
    return false;
  }
  *out = v;
  return true;
}

bool SetText(std::string_view key, std::string_view value, std::size_t minLength, std::size_t maxLength,
             std::string* target, std::string* error) {
  // The target is written only after this test, so a bad value leaves the earlier setting. Equal
  // limits shorten the message to one number, as in "expected 9 printable characters".
  if (value.size() < minLength || value.size() > maxLength || !IsPrintable(value)) {
    const std::string expected = minLength == maxLength
                                     ? std::to_string(minLength)
                                     : std::to_string(minLength) + " to " + std::to_string(maxLength);
    return Fail(error, "--" + std::string(key) + ": expected " + expected + " printable characters, got \"" +
                           std::string(value) + "\"");
  }
  *target = std::string(value);
  return true;
}

bool SetMilliseconds(std::string_view key, std::string_view value, std::chrono::milliseconds* target,
                     std::string* error) {
  long long v = 0;
  // The limit is one day, 24 * 3600 * 1000 = 86400000 ms, and 0 is allowed.
  if (!ParseNumber(value, 0, 24LL * 3600 * 1000, &v)) {
    return Fail(error,
                "--" + std::string(key) + ": expected milliseconds, got \"" + std::string(value) + "\"");
  }
  *target = std::chrono::milliseconds(v);
  return true;
}

// Capitals fail, so the text needs no change of case before it goes into the socket name: "0abc"
// passes, "0ABC" does not.
bool IsLowerHex4(std::string_view text) {
  if (text.size() != 4) {
    return false;
  }
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Letters, digits, '.', '_' and '-': the suffix names a file in the devices folder.
bool IsSafeSuffix(std::string_view text) {
  // With no '/' among the characters the suffix can't name another folder.
  if (text.empty() || text.size() > 32) {
    return false;
  }
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

struct ActionName {
  std::string_view name;
  FaultAction action;
};

// Actions without a parameter, matched by their full name. nak:K and error:XY carry characters and
// are parsed in ParseAction before this table is searched.
constexpr ActionName kActions[] = {
    {"no-ack", FaultAction::kNoAck},        {"no-response", FaultAction::kNoResponse},
    {"short-ack", FaultAction::kShortAck},  {"short-response", FaultAction::kShortResponse},
    {"garbled", FaultAction::kGarbled},     {"wrong-echo", FaultAction::kWrongEcho},
    {"duplicate", FaultAction::kDuplicate}, {"disconnect", FaultAction::kDisconnect},
    {"stall", FaultAction::kStall},
};

// Each option's effect, named after what it sets; the key comes along for
// messages and for the options that exist once per firmware.
using ApplyFn = bool (*)(Options&, std::string_view key, std::string_view value, std::string* error);

// The field and its limits are template arguments, so one function body yields a separate ApplyFn
// for each row of kOptions that uses it.
template <std::string Options::*Field, std::size_t MinLength, std::size_t MaxLength>
bool ApplyText(Options& o, std::string_view key, std::string_view value, std::string* error) {
  return SetText(key, value, MinLength, MaxLength, &(o.*Field), error);
}

// "fw1-..." or "fw2-...": the digit picks the firmware.
std::size_t FirmwareIndex(std::string_view key) {
  // "fw2-sum" gives '2' - '1' = 1. There is no range check: only keys that begin with fw1- or fw2-
  // may get here, and the table's rows see to that.
  return static_cast<std::size_t>(key[2] - '1');
}

template <std::string FirmwareInfo::*Field>
bool ApplyFirmwareText(Options& o, std::string_view key, std::string_view value, std::string* error) {
  // Four characters, the same width as the version and sum that a download puts in their place.
  return SetText(key, value, 4, 4, &(o.firmware[FirmwareIndex(key)].*Field), error);
}

template <std::chrono::milliseconds Options::*Field>
bool ApplyMilliseconds(Options& o, std::string_view key, std::string_view value, std::string* error) {
  return SetMilliseconds(key, value, &(o.*Field), error);
}

bool ApplyDi(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
    return Fail(error, "--di: expected one digit");
  }
  // Stored as the character, not as a number, because the device sends it as it is.
  o.di = value[0];
  return true;
}

bool ApplyVersionAfter(Options& o, std::string_view key, std::string_view value, std::string* error) {
  // The text goes through a local so that a refused value leaves the optional as it was; while it
  // is unset, the version comes from the downloaded image.
  std::string text;
  if (!SetText(key, value, 4, 4, &text, error)) {
    return false;
  }
  o.versionAfterRestart[FirmwareIndex(key)] = text;
  return true;
}

bool ApplyRestart(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value == "delay") {
    o.restart = RestartPolicy::kAfterDelay;
  } else if (value == "never") {
    o.restart = RestartPolicy::kNever;
  } else if (value == "manual") {
    o.restart = RestartPolicy::kManual;
  } else {
    return Fail(error, "--restart: expected delay, never or manual");
  }
  return true;
}

// Writes the same field as --restart, so whichever of the two comes last decides.
bool ApplyNeverComeBack(Options& o, std::string_view, std::string_view, std::string*) {
  o.restart = RestartPolicy::kNever;
  return true;
}

bool ApplyFault(Options& o, std::string_view, std::string_view value, std::string* error) {
  Fault f;
  if (!ParseFault(value, &f, error)) {
    return false;
  }
  // Appended in the order given, which is the order in which the device tries them.
  o.faults.push_back(std::move(f));
  return true;
}

bool ApplyDisconnectAfterLine(Options& o, std::string_view, std::string_view value, std::string* error) {
  long long n = 0;
  if (!ParseNumber(value, 1, 1LL << 30, &n)) {
    return Fail(error, "--disconnect-after-line: expected a line number from 1");
  }
  Fault f;
  f.action = FaultAction::kDisconnect;
  f.trigger = TriggerKind::kFdLine;
  f.number = static_cast<int>(n);
  o.faults.push_back(std::move(f));
  return true;
}

bool ApplyLog(Options& o, std::string_view, std::string_view value, std::string* error) {
  // Refused because CommandLog::Open takes an empty path to mean no log and would succeed in
  // silence.
  if (value.empty()) {
    return Fail(error, "--log: expected a file name");
  }
  o.logPath = std::string(value);
  return true;
}

bool ApplyDummy(Options& o, std::string_view, std::string_view, std::string*) {
  o.dummy = true;
  return true;
}

bool ApplySocketSuffix(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (!IsSafeSuffix(value)) {
    return Fail(error, "--socket-suffix: expected 1 to 32 letters, digits, '.', '_' or '-'");
  }
  o.socketSuffix = std::string(value);
  return true;
}

bool ApplyVendorId(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (!IsLowerHex4(value)) {
    return Fail(error, "--vendor-id: expected 4 lower-case hex digits");
  }
  o.vendorId = std::string(value);
  return true;
}

bool ApplyReadyFd(Options& o, std::string_view, std::string_view value, std::string* error) {
  long long n = 0;
  // Descriptors 0 to 2 are the standard streams, and the ready line's descriptor gets closed after
  // use.
  if (!ParseNumber(value, 3, 1 << 20, &n)) {
    return Fail(error, "--ready-fd: expected a descriptor number from 3");
  }
  o.readyFd = static_cast<int>(n);
  return true;
}

bool ApplyUsbSpeed(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value == "full") {
    o.usbMaxPacket = 64;
  } else if (value == "high") {
    o.usbMaxPacket = 512;
  } else {
    return Fail(error, "--usb-speed: expected full or high");
  }
  return true;
}

bool ApplyPort(Options& o, std::string_view, std::string_view value, std::string* error) {
  long long n = 0;
  if (!ParseNumber(value, 1, 15, &n)) {
    return Fail(error, "--port: expected a port number from 1 to 15");
  }
  o.usbPort = static_cast<int>(n);
  return true;
}

bool ApplyClaimed(Options& o, std::string_view, std::string_view, std::string*) {
  o.claimed = true;
  return true;
}

bool ApplyNoAccess(Options& o, std::string_view, std::string_view, std::string*) {
  o.noAccess = true;
  return true;
}

bool ApplySwapIn(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value.empty()) {
    return Fail(error, "--swap-in: expected a scenario file");
  }
  o.swapIn = std::string(value);
  return true;
}

bool ApplySwapAtRestart(Options& o, std::string_view, std::string_view value, std::string* error) {
  long long n = 0;
  if (!ParseNumber(value, 1, 1000, &n)) {
    return Fail(error, "--swap-at-restart: expected a restart number from 1");
  }
  o.swapAtRestart = static_cast<int>(n);
  return true;
}

bool ApplyAddScanner(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value.empty()) {
    return Fail(error, "--add-scanner: expected a scenario file");
  }
  // Adds to the list, unlike the single swap-in file, so each use brings one more scanner.
  o.addScanners.emplace_back(value);
  return true;
}

bool ApplyReplay(Options& o, std::string_view, std::string_view value, std::string* error) {
  if (value.empty()) {
    return Fail(error, "--replay: expected a recording");
  }
  // Only the path; main has LoadReplay read the recording once all arguments are known.
  o.replayPath = std::string(value);
  return true;
}

bool ApplyReplaySpeed(Options& o, std::string_view, std::string_view value, std::string* error) {
  double v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // The range is tested in the negative because from_chars accepts "nan": every comparison with it
  // is false, so v < 0.001 || v > 1e6 would let it through.
  if (ec != std::errc{} || end != value.data() + value.size() || !(v >= 0.001 && v <= 1e6)) {
    return Fail(error, "--replay-speed: expected a number from 0.001 to 1000000, got \"" +
                           std::string(value) + "\"");
  }
  o.replaySpeed = v;
  return true;
}

// Every option once: what --help prints and what parsing does, in help order.
struct OptionRow {
  std::string_view key;
  std::string_view argument; // empty for a flag
  // Text after a line break in here brings its own 34 blanks, the column where OptionsHelp starts
  // the help.
  std::string_view help;
  ApplyFn apply;
};

// A row without an argument is a flag, which changes parsing as well: no value is taken from the
// next argument. A new option that bears on USB or on the answers also needs an entry in
// UsbOnlyOptionInUse or AnswerOptionInUse, since those lists aren't built from this table.
constexpr OptionRow kOptions[] = {
    {"model", "TEXT", "model name answered to MN (default \"RV-38T/LM\"; up to 64 characters)",
     ApplyText<&Options::model, 1, 64>},
    {"serial", "TEXT", "serial number answered to SN, 9 characters (default \"SIM000001\")",
     ApplyText<&Options::serial, 9, 9>},
    {"id", "TEXT", "identification answered to ID, up to 36 characters, filled with blanks",
     ApplyText<&Options::identification, 0, 36>},
    {"hw-version", "TEXT", "hardware version answered to HV, 3 characters (default \"A01\")",
     ApplyText<&Options::hardwareVersion, 3, 3>},
    {"di", "DIGIT", "the digit answered to DI (default 0)", ApplyDi},
    {"fw1-version", "TEXT", "firmware 1 version before any download, 4 characters (default \"V15 \")",
     ApplyFirmwareText<&FirmwareInfo::version>},
    {"fw1-sum", "TEXT", "firmware 1 sum before any download, 4 characters (default D1A2)",
     ApplyFirmwareText<&FirmwareInfo::sum>},
    {"fw2-version", "TEXT", "firmware 2 version before any download, 4 characters (default \"V12 \")",
     ApplyFirmwareText<&FirmwareInfo::version>},
    {"fw2-sum", "TEXT", "firmware 2 sum before any download, 4 characters (default A0B1)",
     ApplyFirmwareText<&FirmwareInfo::sum>},
    {"fw1-version-after", "TEXT",
     "version reported for firmware 1 after its download, instead of the 4 bytes at 0x03FFF8 of the image",
     ApplyVersionAfter},
    {"fw2-version-after", "TEXT", "the same for firmware 2", ApplyVersionAfter},
    {"restart", "delay|never|manual",
     "after DD: come back after --restart-ms (default), stay away, or wait for ComeBackNow (in-process\n"
     "                                  use only; rv38-sim then stays away)",
     ApplyRestart},
    {"restart-ms", "N", "restart time in milliseconds (default 5000)",
     ApplyMilliseconds<&Options::restartDelay>},
    {"never-come-back", "", "same as --restart=never", ApplyNeverComeBack},
    {"line-delay-ms", "N", "milliseconds between the acknowledge and the response of each FD (default 0)",
     ApplyMilliseconds<&Options::lineDelay>},
    {"fault", "ACTION@TRIGGER", "spoil the answers of some commands; repeatable, the first match decides",
     ApplyFault},
    {"disconnect-after-line", "N", "same as --fault=disconnect@line:N", ApplyDisconnectAfterLine},
    {"log", "FILE", "append every command received to FILE, one line each", ApplyLog},
    {"replay", "FILE",
     "play the scanner from the recording FILE (.pcapng): each command must be the recorded one\n"
     "                                  and gets the recorded answers; it goes away and comes back as\n"
     "                                  recorded; the first command that differs is told (standard\n"
     "                                  error, --log) and nothing more is answered. The options that\n"
     "                                  shape the answers are refused with it",
     ApplyReplay},
    {"replay-speed", "N", "with --replay: divide the recorded absences (restarts, unplugs) by N (default 1)",
     ApplyReplaySpeed},
    {"dummy", "",
     "serve the dummy device's pipe <runtime folder>/pipe/DammyBrantelDevice instead, where\n"
     "                                  the 10 bytes \"Disconnect\" end a connection without an answer",
     ApplyDummy},
    {"socket-suffix", "TEXT", "last part of the socket name usb#vid_<VID>&pid_3005#TEXT (default sim)",
     ApplySocketSuffix},
    {"vendor-id", "HEX4", "vendor id in the socket name, 4 lower-case hex digits (default: the build's)",
     ApplyVendorId},
    {"ready-fd", "N",
     "once the scanner can be reached (its socket listens; with --usb, it is plugged in and\n"
     "                                  PROGRAM is about to start) write the line \"ready\" to the open\n"
     "                                  descriptor N (3 or more) and close it; a start that fails\n"
     "                                  closes it without a line",
     ApplyReadyFd},
    {"usb-speed", "full|high",
     "with --usb: bulk endpoints of 64 bytes at full speed (default) or 512 bytes at high speed",
     ApplyUsbSpeed},
    {"port", "N", "with --usb: the root hub's port the scanner is plugged into, 1 to 15 (default 2)",
     ApplyPort},
    {"claimed", "",
     "with --usb: another program holds the still-image interface, so claiming it fails as busy "
     "(usbfs bound to it, its node kept open by rv38-sim)",
     ApplyClaimed},
    {"no-access", "",
     "with --usb: the device node grants no access (mode 0), as without the udev rule; the\n"
     "                                  superuser is not bound by it",
     ApplyNoAccess},
    {"plug-in-ms", "N",
     "with --usb: plug the scanner in N milliseconds after PROGRAM started (default 0: before)",
     ApplyMilliseconds<&Options::plugInDelay>},
    {"swap-in", "FILE",
     "with --usb: after the restart given by --swap-at-restart, another scanner shaped by the\n"
     "                                  scenario FILE comes back at this port instead (it logs to the\n"
     "                                  FILE's own log); this one stays away",
     ApplySwapIn},
    {"swap-at-restart", "N", "with --usb: the restart after which --swap-in takes place (default 1)",
     ApplySwapAtRestart},
    {"add-scanner", "FILE",
     "with --usb: one more scanner on the bus, shaped by the scenario FILE (give it its own\n"
     "                                  port and log there); repeatable",
     ApplyAddScanner},
};

// Keys must match in full and in case. The pointer leads into the constant table, so it stays good
// for the whole run; nullptr means an unknown key.
const OptionRow* FindOption(std::string_view key) {
  for (const OptionRow& row : kOptions) {
    if (row.key == key) {
      return &row;
    }
  }
  return nullptr;
}

// The ACTION of ACTION@TRIGGER into f; nullptr, or what is wrong with it.
const char* ParseAction(std::string_view action, Fault& f) {
  if (action.starts_with("nak:")) {
    const auto kind = action.substr(4);
    // "nak:" alone leaves nothing and "nak:12" leaves two characters, so both fail here; "nak:2"
    // stores '2'.
    if (kind.size() != 1 || !IsPrintable(kind)) {
      return "nak:K takes one character";
    }
    f.action = FaultAction::kNak;
    f.nakKind = kind[0];
    return nullptr;
  }
  if (action.starts_with("error:")) {
    const auto chars = action.substr(6);
    if (chars.size() != 2 || !IsPrintable(chars)) {
      return "error:XY takes two characters";
    }
    f.action = FaultAction::kDeviceError;
    // Stored as the two result characters of the response: error:Q1 answers ID with "IDQ1,".
    f.resultChars = std::string(chars);
    return nullptr;
  }
  for (const auto& a : kActions) {
    if (a.name == action) {
      f.action = a.action;
      return nullptr;
    }
  }
  return "unknown action";
}

// The TRIGGER of ACTION@TRIGGER into f; nullptr, or what is wrong with it.
const char* ParseTrigger(std::string_view trigger, Fault& f) {
  // A number out of range makes its branch fail and falls through to the common message, so cmd:0
  // is told the same way as a misspelt trigger. Numbers end at 1 << 30 and so fit an int.
  long long n = 0;
  if (trigger == "all") {
    f.trigger = TriggerKind::kAny;
  } else if (trigger.starts_with("cmd:") && ParseNumber(trigger.substr(4), 1, 1LL << 30, &n)) {
    f.trigger = TriggerKind::kCommandNumber;
    f.number = static_cast<int>(n);
  } else if (trigger.starts_with("line:") && ParseNumber(trigger.substr(5), 1, 1LL << 30, &n)) {
    f.trigger = TriggerKind::kFdLine;
    f.number = static_cast<int>(n);
  } else if (trigger.starts_with("name:") && trigger.size() > 5 && IsPrintable(trigger.substr(5))) {
    f.trigger = TriggerKind::kCommandName;
    // Used as a prefix by the device: name:FV meets FV0 and FV1, name:FV1 just the second.
    f.name = std::string(trigger.substr(5));
  } else {
    return "expected trigger cmd:N, name:TEXT, line:N or all";
  }
  return nullptr;
}

} // namespace

bool ParseFault(std::string_view text, Fault* fault, std::string* error) {
  // Splits at the first '@': "error:Q1@line:7" gives the action "error:Q1" and the trigger
  // "line:7". A name trigger may hold further '@', while an action can't contain one.
  const auto at = text.find('@');
  // Filled step by step in a local, so *fault stays untouched unless both halves are good.
  Fault f;
  const char* why =
      at == std::string_view::npos ? "expected ACTION@TRIGGER" : ParseAction(text.substr(0, at), f);
  // The trigger is read only after a good action, so the message names the first thing wrong, and
  // at is a real position here.
  if (why == nullptr) {
    why = ParseTrigger(text.substr(at + 1), f);
  }
  if (why != nullptr) {
    return Fail(error, "--fault=" + std::string(text) + ": " + why);
  }
  *fault = std::move(f);
  return true;
}

// False for an unknown key too, so the callers treat it as one that needs a value.
bool IsFlagOption(std::string_view key) {
  const OptionRow* row = FindOption(key);
  return row != nullptr && row->argument.empty();
}

bool ApplyOption(Options& options, std::string_view key, std::string_view value, std::string* error) {
  if (const OptionRow* row = FindOption(key)) {
    return row->apply(options, key, value, error);
  }
  return Fail(error, "unknown option --" + std::string(key));
}

// Applies the file line by line to the options it is given, on top of what they hold. An error
// stops at that line with the earlier lines already applied, so after false the options may be
// partly changed; main gives up then.
bool LoadScenario(const std::string& path, Options& options, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    return Fail(error, "cannot read scenario " + path);
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
    // getline leaves the CR of a file with CRLF line ends.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::string_view text = line;
    const auto first = text.find_first_not_of(" \t");
    // A '#' counts only as the first character that isn't blank; further on it belongs to the
    // value, as in log = a#b.
    if (first == std::string_view::npos || text[first] == '#') {
      continue;
    }
    text.remove_prefix(first);
    const auto eq = text.find('=');
    // Without '=' eq is npos and the whole line becomes the key, as a flag needs.
    std::string_view key = text.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : text.substr(eq + 1);
    // When nothing but blanks is left, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the key becomes empty.
    key = key.substr(0, key.find_last_not_of(" \t") + 1);
    const auto vFirst = value.find_first_not_of(" \t");
    value = vFirst == std::string_view::npos ? std::string_view{} : value.substr(vFirst);
    value = value.substr(0, value.find_last_not_of(" \t") + 1);
    // Quotes come off after the trimming, so blanks inside them survive: fw2-version = "V13 "
    // keeps its fourth character, which the length check needs. The size test stops a lone quote
    // from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // A flag may stand alone; another key must have its '=' on the same line, though the value
    // after it may be empty.
    if (eq == std::string_view::npos && !IsFlagOption(key)) {
      return Fail(error, where() + "expected key = value");
    }
    std::string why;
    // The message gets the place in front, as in "x.conf:3: --di: expected one digit".
    if (!ApplyOption(options, key, value, &why)) {
      return Fail(error, where() + why);
    }
  }
  return true;
}

// A default Options serves as the measure, so an option set to its default value, such as
// --port=2, doesn't count as used. The first hit in list order is returned.
std::optional<std::string> UsbOnlyOptionInUse(const Options& o) {
  const Options plain;
  const std::pair<bool, const char*> used[] = {
      {o.usbMaxPacket != plain.usbMaxPacket, "usb-speed"},
      {o.usbPort != plain.usbPort, "port"},
      {o.claimed, "claimed"},
      {o.noAccess, "no-access"},
      {o.plugInDelay != plain.plugInDelay, "plug-in-ms"},
      {!o.swapIn.empty(), "swap-in"},
      {o.swapAtRestart != plain.swapAtRestart, "swap-at-restart"},
      {!o.addScanners.empty(), "add-scanner"},
  };
  for (const auto& [inUse, key] : used) {
    if (inUse) {
      return std::string(key);
    }
  }
  return std::nullopt;
}

// Covers the options that shape the answers, which the help of --replay says are refused with it.
// The comparison with the defaults works as in UsbOnlyOptionInUse, and usb-speed, swap-in and
// swap-at-restart stand in both lists.
std::optional<std::string> AnswerOptionInUse(const Options& o) {
  const Options plain;
  const std::pair<bool, const char*> used[] = {
      {o.model != plain.model, "model"},
      {o.serial != plain.serial, "serial"},
      {o.identification != plain.identification, "id"},
      {o.hardwareVersion != plain.hardwareVersion, "hw-version"},
      {o.di != plain.di, "di"},
      {o.firmware[0].version != plain.firmware[0].version || o.firmware[0].sum != plain.firmware[0].sum,
       "fw1-version"},
      {o.firmware[1].version != plain.firmware[1].version || o.firmware[1].sum != plain.firmware[1].sum,
       "fw2-version"},
      {o.versionAfterRestart[0].has_value(), "fw1-version-after"},
      {o.versionAfterRestart[1].has_value(), "fw2-version-after"},
      {o.restart != plain.restart, "restart"},
      {o.restartDelay != plain.restartDelay, "restart-ms"},
      {o.lineDelay != plain.lineDelay, "line-delay-ms"},
      {!o.faults.empty(), "fault"},
      {o.dummy, "dummy"},
      {o.usbMaxPacket != plain.usbMaxPacket, "usb-speed"},
      {!o.swapIn.empty(), "swap-in"},
      {o.swapAtRestart != plain.swapAtRestart, "swap-at-restart"},
  };
  for (const auto& [inUse, key] : used) {
    if (inUse) {
      return std::string(key);
    }
  }
  return std::nullopt;
}

std::string OptionsHelp() {
  std::ostringstream out;
  for (const auto& o : kOptions) {
    std::string head = "  --" + std::string(o.key);
    if (!o.argument.empty()) {
      head += "=" + std::string(o.argument);
    }
    out << head;
    // Pads to column 34: "  --di=DIGIT" has 12 characters and gets 22 blanks. A head of 34 or more
    // would leave no gap, so its help starts on the next line.
    if (head.size() < 34) {
      out << std::string(34 - head.size(), ' ');
    } else {
      out << "\n" << std::string(34, ' ');
    }
    out << o.help << "\n";
  }
  // This part is plain text, not built from kActions or ParseTrigger; a new action or trigger has
  // to be added here by hand.
  out << "\n"
         "Fault actions (silence, refusals and device errors leave the command unexecuted):\n"
         "  nak:K           refuse: acknowledge 0x15 and the character K (1, 2, 3 or any other)\n"
         "  error:XY        acknowledge, then the response with result characters XY (e.g. J1, Q1)\n"
         "  no-ack          answer nothing\n"
         "  no-response     acknowledge only\n"
         "  short-ack       acknowledge of the single byte 0x06, then the response\n"
         "  short-response  only the first 4 bytes of the response\n"
         "  garbled         every response byte from byte 2 on becomes '?'\n"
         "  wrong-echo      the response's first two bytes with their case bit flipped\n"
         "  duplicate       acknowledge and response, then both once more\n"
         "  disconnect      answer, then close the connection (an open download is abandoned)\n"
         "  stall           no answer: the IN endpoint halts, the host's read fails with a pipe\n"
         "                  error (over the socket: the connection is closed); an open download is\n"
         "                  abandoned\n"
         "Fault triggers:\n"
         "  cmd:N           the Nth command received since the start, from 1\n"
         "  name:TEXT       every command beginning with TEXT (FD, FV1, PD0, ...)\n"
         "  line:N          FD line N of every download, from 1 (PD restarts the count)\n"
         "  all             every command\n";
  return out.str();
}

} // namespace sim
