#pragma once

#include <string>

// What --version tells: "<program> <version>", then the version and sum of
// each firmware image the program carries, one a line.
std::string VersionText(const char* program);

// What --version tells after that: each carried image's SHA-256, computed
// over the bytes carried now, and whether the image is whole, one a line.
std::string ImageDigestText();
