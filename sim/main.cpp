// rv38-sim: a simulated RV-38T/LM scanner for trying the update tool without
// hardware. Serves until SIGINT or SIGTERM, then removes its socket; with
// --usb it is a device on an emulated USB bus for the one program it runs.
#include "platform/runtime_dir.h"
#include "sim/replay.h"
#include "sim/serve.h"
#include "sim/simulator.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first %s takes the text about the address, the second the option list built from the table
// in sim/options.cpp, so the keys shown there are the keys parsed.
void PrintHelp() {
  std::printf("%s"
              "interrupted. Each command gets an acknowledge (0x06 '0') and a response (its first\n"
              "two bytes, \"00\", ',' and the data). It answers ID, MN, SN, FV0, FV1, HV and DI, and\n"
              "takes firmware downloads: PD0/PD1 erase firmware 1/2 (256 KiB of 0xFF), each FD\n"
              "writes one S-record line, DD installs the image. After DD the socket is removed\n"
              "before DD's answer is sent, the connection is closed, and the scanner comes back\n"
              "after the restart time reporting the 4 bytes at 0x03FFF8 of the image as the\n"
              "version and the sum it computed over 0x000000..0x03FFFD as the sum. A computed\n"
              "sum that disagrees with the image's word at 0x03FFFE is still installed and\n"
              "answered with \"00\": the wrong sum shows after the restart.\n"
              "Refusals: an unknown command, and FD or DD without an open download (no PD, or\n"
              "abandoned by a closed connection), get 0x15 '1'; a bad PD number, an FD without its\n"
              "CR, a malformed S-record, a bad record checksum or data outside 0x000000..0x03FFFF\n"
              "get 0x15 '2'. A refused command changes nothing.\n"
              "\n"
              "With --usb the same scanner is a USB device (vendor <VID>, product 3005, a\n"
              "still-image interface with bulk endpoints 0x81 and 0x02 of 64 bytes, or 512 with\n"
              "--usb-speed=high) on bus 1, port 2 (--port) of a umockdev testbed, and no socket is\n"
              "made. PROGRAM runs with umockdev's preload library, so its libusb finds the scanner;\n"
              "rv38-sim ends with PROGRAM's exit status and tells what happens on standard error.\n"
              "After DD, and after a dropped connection, the device is unplugged once the host has\n"
              "read the answer and comes back after the restart time with a new device number on\n"
              "the same port. --add-scanner puts more scanners on the bus, each at its own port.\n"
              "\n"
              "Options (as --key=VALUE or --key VALUE):\n"
              "  -h, --help                      this text\n"
              "  --scenario=FILE                 apply the options in FILE: one \"key = value\" per\n"
              "                                  line with the keys below (flags alone on their\n"
              "                                  line), '#' starts a comment line, a value may be\n"
              "                                  put in double quotes to keep blanks\n"
              "%s"
              "\n"
              "Example: rv38-sim --restart-ms=2000 --fault=error:Q1@line:7 --log=/tmp/commands.log\n"
              "The same as a scenario file:\n"
              "  # firmware 1 gets a device error on its 7th line\n"
              "  restart-ms = 2000\n"
              "  fault = error:Q1@line:7\n"
              "  log = /tmp/commands.log\n"
              "  fw2-version = \"V13 \"\n",
              sim::AddressHelp(), sim::OptionsHelp().c_str());
}

// What the command line asks for; exitCode set when it is answered already
// (help) or wrong.
struct CommandLine {
  sim::Options options;
  bool usb = false;
  // The words after "--", passed on unread.
  std::vector<std::string> program;
  // 0 after the help text, 2 after a wrong argument, empty when main is to go on.
  std::optional<int> exitCode;
};

// Applies the arguments from left to right to one Options object, so a later value replaces an
// earlier one and a scenario takes effect at its place in the line: --scenario=FILE
// --restart-ms=100 ends with 100 whatever restart-ms FILE sets. Faults and added scanners pile up
// instead. Reading stops at the help or at the first error.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      PrintHelp();
      line.exitCode = 0;
      return line;
    }
    // usb is no key of the option table, so a scenario file can't set it.
    if (arg == "--usb") {
      line.usb = true;
      continue;
    }
    if (arg == "--") {
      // Everything behind "--" belongs to the program, even words that look like options here;
      // when "--" comes last, the list stays empty.
      line.program.assign(argv + i + 1, argv + argc);
      break;
    }
    if (!arg.starts_with("--")) {
      std::fprintf(stderr, "rv38-sim: unexpected argument %s (try --help)\n", argv[i]);
      line.exitCode = 2;
      return line;
    }
    arg.remove_prefix(2);
    // Key and value part at the first '=', so later ones stay in the value: --log=a=b gives the
    // key "log" and the value "a=b".
    std::string key(arg.substr(0, arg.find('=')));
    std::string value;
    if (arg.find('=') != std::string_view::npos) {
      value = std::string(arg.substr(arg.find('=') + 1));
    } else if (!sim::IsFlagOption(key)) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rv38-sim: --%s needs a value\n", key.c_str());
        line.exitCode = 2;
        return line;
      }
      // The increment makes the loop skip the argument that was used up as the value, which may
      // itself begin with "--".
      value = argv[++i];
    }
    std::string error;
    // scenario is handled here and not in the table, so a scenario file can't name another one.
    const bool ok = key == "scenario" ? sim::LoadScenario(value, line.options, &error)
                                      : sim::ApplyOption(line.options, key, value, &error);
    if (!ok) {
      std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
      line.exitCode = 2;
      return line;
    }
  }
  return line;
}

int ServeUntilStopped(sim::Options options) {
  options.onEvent = [](const std::string& event) {
    std::printf("rv38-sim: %s\n", event.c_str());
    // Standard output is fully buffered when it goes to a pipe or file; without the flush a reader
    // would get the events late.
    std::fflush(stdout);
  };
  options.onProblem = [](const std::string& problem) {
    std::fprintf(stderr, "rv38-sim: %s\n", problem.c_str());
  };
  std::string error;
  if (!sim::WatchForStop(&error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 1;
  }
  // The dummy's pipe and the scanner's socket live in different folders; only the one in use is
  // checked.
  if (const auto problem = platform::RuntimeDirProblem({options.dummy ? "pipe" : "devices"})) {
    std::fprintf(stderr, "rv38-sim: %s\n", problem->c_str());
    return 1;
  }
  sim::Simulator scanner(options);
  if (!scanner.Start(&error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("rv38-sim: serving %s\n", scanner.SocketPath().c_str());
  std::fflush(stdout);
  // Told only after Start has succeeded, so whoever waits for the ready line finds the address
  // served.
  sim::TellReady(options);
  const std::string stop = sim::WaitForStop();
  scanner.Stop();
  std::printf("rv38-sim: stopped (%s)\n", stop.c_str());
  std::fflush(stdout);
  return 0;
}

} // namespace

// Ends with 2 for a wrong command line or replay, 1 when serving can't start, and 0 after an
// orderly stop; with --usb the status is RunOnUsb's.
int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv);
  if (line.exitCode) {
    return *line.exitCode;
  }
  // The two conditions must be equal: with --usb there has to be a program, without it there must
  // be none.
  if (line.usb != !line.program.empty()) {
    std::fprintf(stderr, "rv38-sim: %s (try --help)\n",
                 line.usb ? "--usb needs a program after --" : "a program after -- needs --usb");
    return 2;
  }
  if (const auto problem = sim::UnavailableOption(line.options, line.usb)) {
    std::fprintf(stderr, "rv38-sim: %s\n", problem->c_str());
    return 2;
  }
  std::vector<std::string> summary;
  std::string error;
  // Runs after all arguments are read, so --replay and the options that go with it may come in any
  // order.
  if (!sim::LoadReplay(line.options, &summary, &error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 2;
  }
  for (const std::string& text : summary) {
    std::fprintf(stderr, "rv38-sim: %s\n", text.c_str());
  }
  if (line.usb) {
    return sim::RunOnUsb(std::move(line.options), line.program);
  }
  return ServeUntilStopped(std::move(line.options));
}
