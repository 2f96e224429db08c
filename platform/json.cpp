/*
 * Parses JSON by recursive descent and writes JSON string literals. ParseJson runs a Reader, whose
 * methods share the position at_: Value looks at the first character and hands over to Object,
 * Array, String, Number or Word, and the first two call Value again one level deeper. A false from
 * any of these ends the parse, and Document then drops the partly filled value. JsonValue's
 * lookups work on the finished tree and treat a missing member and one of the wrong kind alike.
 */
#include "platform/json.h"

#include "platform/inert_text.h"
#include "platform/utf8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Bounds the recursion, so a long run of opening brackets cannot exhaust the stack. The outermost
// value has depth 0: a number inside 16 nested arrays is read, one inside 17 is refused.
constexpr int kMaxDepth = 16;

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    JsonValue value;
    if (!Value(value, 0)) {
      return std::nullopt;
    }
    SkipSpace();
    if (at_ != text_.size()) {
      return std::nullopt;
    }
    return value;
  }

private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Take(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool Word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the caller: in "truex" the x makes the next step fail.
    if (text_.substr(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) {
      return false;
    }
    SkipSpace();
    if (at_ >= text_.size()) {
      return false;
    }
    switch (text_[at_]) {
    case '{':
      value.kind = JsonValue::Kind::Object;
      return Object(value, depth);
    case '[':
      value.kind = JsonValue::Kind::Array;
      return Array(value, depth);
    case '"':
      value.kind = JsonValue::Kind::String;
      return String(value.text);
    case 't':
      value.kind = JsonValue::Kind::Boolean;
      value.boolean = true;
      return Word("true");
    case 'f':
      value.kind = JsonValue::Kind::Boolean;
      return Word("false");
    // The callers pass a newly made value, so the kind is already Null here, and boolean is
    // already false for the case above.
    case 'n':
      return Word("null");
    default:
      value.kind = JsonValue::Kind::Number;
      return Number(value.number);
    }
  }

  bool Object(JsonValue& value, int depth) {
    ++at_; // {
    if (Take('}')) {
      return true;
    }
    do {
      SkipSpace();
      std::string name;
      JsonValue member;
      // The quote is checked here because String steps over its first character without looking. A
      // name must follow each comma, so {"a":1,} is refused.
      if (at_ >= text_.size() || text_[at_] != '"' || !String(name) || !Take(':') ||
          !Value(member, depth + 1)) {
        return false;
      }
      // Repeated names are all kept, in order; Find settles on the first.
      value.members.emplace_back(std::move(name), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue& value, int depth) {
    ++at_; // [
    if (Take(']')) {
      return true;
    }
    do {
      JsonValue item;
      if (!Value(item, depth + 1)) {
        return false;
      }
      value.items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool Number(double& number) {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
    }
    const std::size_t digits = at_;
    while (at_ < text_.size() &&
           ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' || text_[at_] == 'e' ||
            text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    // Demands a digit first, after an optional minus, which refuses forms strtod would accept,
    // such as "+1" or "-.5".
    if (at_ == digits || text_[digits] < '0' || text_[digits] > '9') {
      return false;
    }
    // strtod needs a NUL-terminated string, which a view does not promise.
    const std::string copy(text_.substr(start, at_ - start));
    char* end = nullptr;
    number = std::strtod(copy.c_str(), &end);
    // The scan above takes any mix of number characters. For "1-2" strtod stops after the 1, so
    // end falls short and the text is refused; 1e999 overflows to infinity and is refused too.
    return end == copy.c_str() + copy.size() && std::isfinite(number);
  }

  bool Hex4(char32_t& unit) {
    // at_ never passes the end of the text, so this subtraction cannot wrap.
    if (text_.size() - at_ < 4) {
      return false;
    }
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // \uXXXX, a surrogate pair taken whole; a lone surrogate gives U+FFFD.
  bool Unicode(std::string& out) {
    char32_t unit = 0;
    if (!Hex4(unit)) {
      return false;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
      const std::size_t mark = at_;
      at_ += 2;
      char32_t low = 0;
      if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
        EncodeUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        return true;
      }
      at_ = mark;
    }
    EncodeUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit, out);
    return true;
  }

  bool String(std::string& out) {
    ++at_; // "
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return true;
      }
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
      // refused as controls.
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) {
        return false;
      }
      switch (text_[at_++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u':
        if (!Unicode(out)) {
          return false;
        }
        break;
      default:
        return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

} // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    switch (cp) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      // Escaped, not dropped: the value is the scanner's, but a JSON line
      // shown on a terminal is not reordered by it.
      if (cp < 0x20 || cp == 0x7F || IsBidiControl(cp)) {
        // The code points that get here are at most U+2069, so four digits are enough: six
        // characters and the NUL fit in 8 bytes.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
        out += escaped;
      } else {
        EncodeUtf8(cp, out);
      }
    }
  }
  out += '"';
  return out;
}

const JsonValue* JsonValue::Find(std::string_view name) const noexcept {
  if (kind != Kind::Object) {
    return nullptr;
  }
  for (const auto& [member, value] : members) {
    if (member == name) {
      // Points into members, so the result is valid only until that vector changes or the object
      // is destroyed.
      return &value;
    }
  }
  return nullptr;
}

std::string JsonValue::TextOf(std::string_view name) const {
  const JsonValue* value = Find(name);
  return value != nullptr && value->kind == Kind::String ? value->text : std::string();
}

std::optional<std::uint32_t> JsonValue::Uint32Of(std::string_view name) const noexcept {
  const JsonValue* value = Find(name);
  // The range is checked before the cast, because converting a double that does not fit is
  // undefined behaviour. A fraction such as 2.5 differs from its floor and gives nothing.
  if (value == nullptr || value->kind != Kind::Number || value->number < 0 || value->number > 4294967295.0 ||
      std::floor(value->number) != value->number) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value->number);
}

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

std::optional<JsonValue> ParseJson(std::string_view text) {
  return Reader(text).Document();
}

} // namespace platform
