#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// JSON text: strings written for our event lines and files, and a reader for
// the lines we wrote, which must survive whatever a damaged file holds.
namespace platform {

// A JSON string literal, quotes included: ", \ and control characters escaped,
// bidirectional controls too (as \u202e), UTF-8 kept as it is, every byte
// that is not valid UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

struct JsonValue {
  enum class Kind : std::uint8_t { Null, Boolean, Number, String, Object, Array };

  // Declared here and defaulted where the type is complete: a member that
  // holds the type itself must not be asked whether it can be made while
  // the type's own constructor is being made (clang with libstdc++ refuses).
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                                       // String
  std::vector<std::pair<std::string, JsonValue>> members; // Object, in order
  std::vector<JsonValue> items;                           // Array

  // The member's value (the first of that name); nullptr when missing or not an object.
  const JsonValue* Find(std::string_view name) const noexcept;
  // The member as a text; empty when missing or not a string.
  std::string TextOf(std::string_view name) const;
  // The member as a whole number from 0 to 2^32 - 1; nothing otherwise.
  std::optional<std::uint32_t> Uint32Of(std::string_view name) const noexcept;
};

// One JSON value with nothing but white space around it; nothing when the
// text is not JSON or nests deeper than 16 levels.
std::optional<JsonValue> ParseJson(std::string_view text);

} // namespace platform
