#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

// The terminal the console tool runs on: which standard streams are
// terminals, how wide the output is, and a pager for long texts.
namespace platform {

enum class StdStream { In, Out, Err };

bool IsTerminal(StdStream stream) noexcept;

// Where UTF-8 text for standard output or error goes: std::cout or
// std::cerr, or, for a Windows console, a stream that hands the console
// UTF-16 so the text shows whatever the console's code page.
std::ostream& TextStream(StdStream stream);

// Where answers typed at the terminal come from, as UTF-8: std::cin, or for a
// Windows console a stream that reads the console's UTF-16 (ReadConsoleW), so
// that 同意する arrives whatever the console's code page. Line ends come
// without CR; Ctrl+Z at the start of a console line ends the input.
std::istream& TextInput();

// Whether the console the program writes to was made for it alone and goes
// away with it (a console program started from Explorer: its window is shown
// and no other program is on it), so that its last lines would vanish before
// anyone read them. Always false but on Windows.
bool ConsoleClosesWithProgram() noexcept;
// Waits for a key pressed on the console, taken without echo.
void WaitForKeyPress() noexcept;

// Columns of the terminal on the stream, 0 when it is none or does not say.
std::size_t TerminalColumns(StdStream stream) noexcept;

// The terminal of the person at the program, reached apart from the standard
// streams: the controlling terminal (/dev/tty), on Windows the console
// (CONOUT$). Where a question goes while standard output goes to a file or a
// pipe. Text is UTF-8, written as it comes.
class PersonTerminal {
public:
  virtual ~PersonTerminal() = default;
  virtual std::ostream& Out() = 0;
  // Its columns now, 0 when it does not say.
  virtual std::size_t Columns() const = 0;
};

// Nothing when the program has no terminal of its own (a service, a job
// started without one).
std::unique_ptr<PersonTerminal> OpenPersonTerminal();

// Shows the text through the user's pager on standard output and returns once
// the pager has ended: $PAGER (run by /bin/sh when it is more than a program
// name, as the user wrote it), else less (with LESS=FRX unless LESS is set).
// False when the pager did not take the whole text: none was used (PAGER
// empty or "cat"), it could not run, or it ended before reading all of it
// (PAGER=true, or a pager quit before it read a text longer than it reads
// ahead; less takes the short terms whole at once); the caller then prints
// the text itself. The text reaches the pager only on its standard input.
// While the pager runs, SIGINT and SIGQUIT are the pager's alone, and a pager
// that quits early breaks nothing.
bool ShowInPager(const std::string& text);

} // namespace platform
