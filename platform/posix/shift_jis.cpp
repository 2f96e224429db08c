#include "platform/shift_jis.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// One conversion descriptor for the call, closed on every path.
class Converter {
public:
  Converter() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~Converter() {
    if (valid()) {
      iconv_close(cd_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

private:
  iconv_t cd_;
};

} // namespace

namespace platform {

std::string ShiftJisToUtf8(std::string_view text) {
  Converter converter;
  if (!converter.valid()) {
    return std::string(text); // no CP932 tables: show the bytes as they are
  }
  std::string out;
  out.reserve(text.size() * 3 / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(converter.get(), &in, &inLeft, &dst, &dstLeft);
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) {
      continue;
    }
    if (err == E2BIG) {
      continue;
    }
    // EILSEQ: a byte that starts no character; EINVAL: a lead byte cut off at the end.
    out += kReplacement;
    ++in;
    --inLeft;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

} // namespace platform
