#pragma once

#include <optional>
#include <string>
#include <string_view>

// User-space devices on Windows: message-mode named pipes. A program that
// serves one keeps an empty entry file <runtime dir>/<folder>/<name> while its
// pipe can be reached; the runtime folder fixes the pipe's name, so programs
// with different runtime folders never meet:
//   \\.\pipe\tq-<16 hex digits from the runtime folder>\<folder>\<name>
// ("devices" holds the scanners, "pipe" the dummy device).
namespace platform {

// Where the pipes of the runtime folder in use lie: "\\.\pipe\tq-<16 hex
// digits>"; nothing (last-error value set) when the folder cannot be used.
std::optional<std::string> VirtualPipeRoot();
// The pipe of a user-space device below that root, or nothing (last-error
// value set) when the name is no plain file name.
std::optional<std::string> VirtualPipeName(std::string_view root, const char* folder, std::string_view name);
// Both at once: nothing when either fails.
std::optional<std::string> VirtualPipeName(const char* folder, std::string_view name);

// The device's entry file, on the same terms.
std::optional<std::string> VirtualEntryPath(const char* folder, std::string_view name);

// Whether a pipe of that name exists (listening, or busy with a client).
bool IsPipePresent(const std::string& pipeName);

} // namespace platform
