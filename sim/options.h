#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything that shapes the simulated scanner: its identity, its firmware,
// how it restarts and which answers it spoils on purpose. The same keys work
// as command-line flags ("--key=value") and as lines of a scenario file
// ("key = value").
namespace sim {

struct Recording;

// What the scanner does after a completed download ("DD").
enum class RestartPolicy {
  kAfterDelay, // comes back by itself after Options::restartDelay
  kNever,      // stays away (ComeBackNow still brings it back)
  kManual,     // stays away until ComeBackNow
};

// How one answer is spoiled.
enum class FaultAction {
  kNak,           // refusal acknowledge 0x15 + Fault::nakKind; the command is not executed
  kDeviceError,   // response with Fault::resultChars instead of "00"; not executed
  kNoAck,         // no answer at all; not executed
  kNoResponse,    // acknowledge only; executed
  kShortAck,      // acknowledge of the single byte 0x06; executed, then the normal response
  kShortResponse, // the response's first 4 bytes only; executed
  kGarbled,       // every response byte from byte 2 on becomes '?'; executed
  kWrongEcho,     // response bytes 0 and 1 have their case bit flipped; executed
  kDuplicate,     // acknowledge and response, then both again; executed
  kDisconnect,    // normal answer, then the connection is closed and a download is abandoned
  kStall,         // no answer: the IN endpoint halts (over a socket the connection is closed);
                  // not executed, an open download is abandoned
};

// Which commands a fault hits.
enum class TriggerKind {
  kCommandNumber, // the Nth command the simulator received since Start (from 1)
  kCommandName,   // every command whose text begins with Fault::name ("FD", "FV1", ...)
  kFdLine,        // FD line N of every download (from 1; PD starts the count)
  kAny,           // every command
};

struct Fault {
  FaultAction action = FaultAction::kNak;
  char nakKind = '1';             // kNak: byte 1 of the refusal
  std::string resultChars = "J1"; // kDeviceError: the two result characters
  TriggerKind trigger = TriggerKind::kAny;
  int number = 0;   // kCommandNumber, kFdLine
  std::string name; // kCommandName
};

// Version (4 characters, may end in a blank) and sum (4 hex digits) of one firmware.
struct FirmwareInfo {
  std::string version;
  std::string sum;
};

struct Options {
  std::string model = "RV-38T/LM";
  std::string serial = "SIM000001";                                    // 9 characters
  std::string identification = "RV-38T/LM SIMULATED SCANNER 00000001"; // 36 characters
  std::string hardwareVersion = "A01";                                 // 3 characters
  char di = '0';                                                       // one digit
  std::array<FirmwareInfo, 2> firmware{{{"V15 ", "D1A2"}, {"V12 ", "A0B1"}}};
  // Reported after a restart instead of the version text the image carries.
  std::array<std::optional<std::string>, 2> versionAfterRestart;

  RestartPolicy restart = RestartPolicy::kAfterDelay;
  std::chrono::milliseconds restartDelay{5000};
  // Real time between the acknowledge and the response of each FD.
  std::chrono::milliseconds lineDelay{0};

  // The first fault that matches a command decides its answer.
  std::vector<Fault> faults;

  // Every command received, one line each, appended here when not empty.
  std::string logPath;

  // Play the scanner from this recording (docs/recordings.md) instead of
  // answering as the options above say; its absences last the recorded time
  // divided by replaySpeed. LoadReplay reads replayPath into replay.
  std::string replayPath;
  double replaySpeed = 1;
  std::shared_ptr<const Recording> replay;

  // Serve the dummy device's pipe instead of the scanner's socket.
  bool dummy = false;
  // The scanner's socket is "usb#vid_<vendorId>&pid_3005#<socketSuffix>".
  std::string socketSuffix = "sim";
  std::string vendorId = TQ_USB_VENDOR_ID;

  // rv38-sim writes the line "ready" to this descriptor and closes it once
  // the scanner can be reached; -1: it tells nobody.
  int readyFd = -1;

  // On the emulated USB bus (--usb) only: the bulk endpoints' packet size (64
  // full speed, 512 high speed), the root hub's port, an interface that
  // another driver holds, a node without access, a first plug only this long
  // after the program started, another scanner in this one's place after a
  // restart, and further scanners at other ports (scenario files).
  std::uint16_t usbMaxPacket = 64;
  int usbPort = 2;
  bool claimed = false;
  bool noAccess = false;
  std::chrono::milliseconds plugInDelay{0};
  std::string swapIn;
  int swapAtRestart = 1;
  std::vector<std::string> addScanners;

  // Told, from the serving thread, about connections, downloads and restarts.
  std::function<void(const std::string&)> onEvent;
  // Told besides onEvent what the operator must not miss (a replay's divergence).
  std::function<void(const std::string&)> onProblem;
};

// Applies one option given by its key (without "--") and its value. Flags
// without a value ("dummy", "never-come-back") take an empty value. False,
// with a message, for an unknown key or a bad value.
bool ApplyOption(Options& options, std::string_view key, std::string_view value, std::string* error);

// Reads a scenario file: one "key = value" per line, '#' starts a comment,
// a value may be put in double quotes (to keep a trailing blank).
bool LoadScenario(const std::string& path, Options& options, std::string* error);

// "ACTION@TRIGGER", e.g. "nak:2@line:5", "error:J1@name:DD", "duplicate@all".
bool ParseFault(std::string_view text, Fault* fault, std::string* error);

// Keys whose option takes no value.
bool IsFlagOption(std::string_view key);

// The first option given that shapes the scanner's answers, which a replay
// takes from its recording ("fault", ...); nothing when none is.
std::optional<std::string> AnswerOptionInUse(const Options& options);

// The option reference printed by --help.
std::string OptionsHelp();

// The first option given that needs the emulated USB bus ("port", ...), or
// nothing when none is.
std::optional<std::string> UsbOnlyOptionInUse(const Options& options);

} // namespace sim
