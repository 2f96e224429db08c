#pragma once

#include <string>

namespace tq::fuzz {

// A private folder for the whole fuzzing process, made on first use and set
// as TQ_RUNTIME_DIR; removed at exit.
const std::string& Folder();

// Writes bytes to a file (replacing it); false on failure.
bool WriteBytes(const std::string& path, const void* data, std::size_t size);
// The whole file, empty when missing.
std::string ReadBytes(const std::string& path);

} // namespace tq::fuzz
