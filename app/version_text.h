#pragma once

#include <string>

// What --version tells: "<program> <version>", then the version and sum of
// each firmware image the program carries, one a line.
std::string VersionText(const char* program);
