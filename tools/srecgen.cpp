// Writes one of the tool's firmware images: Motorola S-records (S2 header and
// data records, S8 end), CR LF line ends, upper-case hex. The data comes from a
// seed; the version text goes to 0x03FFF8 and the word at 0x03FFFC is chosen so
// that the big-endian word sum of 0x000000..0x03FFFD (gaps read 0xFF) equals the
// wanted sum, which is stored at 0x03FFFE.
//
//   tq-srecgen --image 1|2 --version "V16 " --sum E397 [--seed N] [--out FILE]

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kFlashSize = 0x40000;
constexpr std::uint32_t kVersionAddress = 0x3FFF8;
constexpr std::uint32_t kBalanceAddress = 0x3FFFC;
constexpr std::uint32_t kSumAddress = 0x3FFFE;

// A run of equally sized data records.
struct Segment {
  std::uint32_t start;
  std::uint32_t records;
  std::uint32_t recordBytes;
};

struct ImageKind {
  const char* kindText;
  std::uint64_t defaultSeed;
  std::vector<Segment> segments;
};

// Image 1 (CPU program) leaves gaps between its code and data areas; image 2
// (FPGA configuration) fills the whole 256 KiB.
ImageKind Kind(int image) {
  if (image == 1) {
    return {"[CPU]",
            0x5256333843505531ull,
            {{0x000000, 1200, 44},
             {0x010000, 600, 44},
             {0x030000, 360, 44},
             {0x03FE50, 9, 44},
             {0x03FFDC, 1, 36}}};
  }
  return {"[FPGA]", 0x5256333846504741ull, {{0x000000, 4096, 64}}};
}

std::string Field10(std::string_view text) {
  std::string field(text.substr(0, 10));
  field.resize(10, ' ');
  return field;
}

class SplitMix64 {
public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

private:
  std::uint64_t state_;
};

std::uint16_t WordSum(const std::vector<std::uint8_t>& flash, std::uint32_t end) {
  std::uint32_t sum = 0;
  for (std::uint32_t a = 0; a < end; a += 2) {
    sum += (static_cast<std::uint32_t>(flash[a]) << 8) | flash[a + 1];
  }
  return static_cast<std::uint16_t>(sum);
}

void AppendRecord(std::string& out, std::uint32_t address, const std::uint8_t* data, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::uint8_t> bytes;
  bytes.push_back(static_cast<std::uint8_t>(n + 4)); // address, data, checksum
  bytes.push_back(static_cast<std::uint8_t>(address >> 16));
  bytes.push_back(static_cast<std::uint8_t>(address >> 8));
  bytes.push_back(static_cast<std::uint8_t>(address));
  bytes.insert(bytes.end(), data, data + n);
  unsigned sum = 0;
  for (std::uint8_t b : bytes) {
    sum += b;
  }
  bytes.push_back(static_cast<std::uint8_t>(~sum));
  out += "S2";
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += "\r\n";
}

std::string Generate(int image, std::uint64_t seed, std::string_view version, std::uint16_t wantedSum) {
  const ImageKind kind = Kind(image);
  std::vector<std::uint8_t> flash(kFlashSize, 0xFF);
  SplitMix64 rng(seed);
  for (const Segment& s : kind.segments) {
    for (std::uint32_t a = s.start; a < s.start + s.records * s.recordBytes; ++a) {
      flash[a] = static_cast<std::uint8_t>(rng.Next() >> 56);
    }
  }
  // The header record and the first data record share address 0; giving them
  // the same 30 bytes leaves the flash content independent of which one wins.
  const std::string header = Field10("RV-38T/LM") + Field10(kind.kindText) + Field10("D600");
  std::memcpy(flash.data(), header.data(), header.size());
  std::memcpy(flash.data() + kVersionAddress, version.data(), 4);
  flash[kBalanceAddress] = flash[kBalanceAddress + 1] = 0;
  const std::uint16_t balance = static_cast<std::uint16_t>(wantedSum - WordSum(flash, kSumAddress));
  flash[kBalanceAddress] = static_cast<std::uint8_t>(balance >> 8);
  flash[kBalanceAddress + 1] = static_cast<std::uint8_t>(balance);
  flash[kSumAddress] = static_cast<std::uint8_t>(wantedSum >> 8);
  flash[kSumAddress + 1] = static_cast<std::uint8_t>(wantedSum);

  std::string out;
  AppendRecord(out, 0, reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  for (const Segment& s : kind.segments) {
    for (std::uint32_t r = 0; r < s.records; ++r) {
      const std::uint32_t address = s.start + r * s.recordBytes;
      AppendRecord(out, address, flash.data() + address, s.recordBytes);
    }
  }
  out += "S804000000FB\r\n";
  return out;
}

int Usage(const char* why) {
  std::cerr << "tq-srecgen: " << why << "\n"
            << "usage: tq-srecgen --image 1|2 --version TEXT4 --sum HHHH [--seed N] [--out FILE]\n";
  return 2;
}

bool ParseUnsigned(const char* text, std::uint64_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || *text == '-') {
    return false;
  }
  *out = v;
  return true;
}

struct Arguments {
  int image = 0;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  std::string version;
  std::string sumText;
  std::string outPath;
};

// nullptr when the command line is good, else what is wrong with it.
const char* Parse(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      return "missing value";
    }
    const char* value = argv[++i];
    if (arg == "--image") {
      args->image = std::strcmp(value, "1") == 0 ? 1 : std::strcmp(value, "2") == 0 ? 2 : -1;
    } else if (arg == "--seed") {
      if (!ParseUnsigned(value, &args->seed)) {
        return "bad seed";
      }
      args->seedGiven = true;
    } else if (arg == "--version") {
      args->version = value;
    } else if (arg == "--sum") {
      args->sumText = value;
    } else if (arg == "--out") {
      args->outPath = value;
    } else {
      return "unknown option";
    }
  }
  return nullptr;
}

const char* Check(const Arguments& args) {
  if (args.image != 1 && args.image != 2) {
    return "--image must be 1 or 2";
  }
  if (args.version.size() != 4) {
    return "--version must be 4 characters";
  }
  for (char c : args.version) {
    if (c < 0x20 || c > 0x7E) {
      return "--version must be printable ASCII";
    }
  }
  if (args.sumText.size() != 4 ||
      args.sumText.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    return "--sum must be 4 hex digits";
  }
  return nullptr;
}

int Write(const std::string& text, const std::string& outPath) {
  if (outPath.empty()) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::cerr << "tq-srecgen: cannot write " << outPath << "\n";
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  Arguments args;
  const char* problem = Parse(argc, argv, &args);
  if (problem == nullptr) {
    problem = Check(args);
  }
  if (problem != nullptr) {
    return Usage(problem);
  }
  const auto sum = static_cast<std::uint16_t>(std::strtoul(args.sumText.c_str(), nullptr, 16));
  const std::uint64_t seed = args.seedGiven ? args.seed : Kind(args.image).defaultSeed;
  return Write(Generate(args.image, seed, args.version, sum), args.outPath);
}
