#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The tool's own resources as start-up and the dialogs use them.

// The terms of use (resource 133, RT_HTML) byte for byte as stored: Shift-JIS,
// CR LF, no terminator added by the resource. Nothing when the resource is
// missing, empty or does not load.
std::optional<std::string> LoadAgreementText();

// The file image of icon resource `id` (an .ico); empty when there is none.
std::span<const std::uint8_t> IconResourceBytes(int id);
