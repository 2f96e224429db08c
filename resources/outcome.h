#pragma once

#include <cstdint>

// How a session of the tool ended. The update procedure gives the endings of
// a run, start-up and the main dialog's initialisation the others; front ends
// turn it into their exit status, result event or last line.
namespace tq {

enum class Outcome : std::uint8_t {
  Updated,        // the update ran and the versions read back are the targets
  NothingToDo,    // the scanner already carries the firmware
  Cancelled,      // the confirmation was refused: nothing was sent
  Failed,         // initialisation or the update failed
  NoScanner,      // no scanner attached
  ScannerInUse,   // another program holds the scanner
  WrongModel,     // a scanner of another model
  AlreadyRunning, // a second copy
  SiblingRunning, // a sibling program of the scanner family runs
  TermsDeclined,  // the terms of use were not accepted
  Usage,          // the command line was refused
  OtherScanner,   // after a restart another scanner answered at the port: the run stopped
  Listed,         // the console tool listed the scanners (--list)
  BadSetting,     // a setting was refused (a malformed vendor id in a settings file)
};

} // namespace tq
