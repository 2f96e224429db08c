/*
 * Computes SHA-256 in one pass over a byte string. Sha256 feeds the text to a fresh Sha256State,
 * which gathers 64-byte blocks and folds each full one into eight 32-bit words; Finish pads the
 * rest and writes those words out as the digest. Sha256Hex only spells that digest in hex. No
 * state outlives a call.
 */
#include "update/sha256.h"

namespace update {

namespace {

constexpr std::uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) noexcept {
  return (x >> n) | (x << (32 - n));
}

// Good for one message: Add may be called repeatedly, then Finish once, since the padding changes
// the state and nothing resets it.
class Sha256State {
public:
  void Add(std::string_view bytes) noexcept {
    for (const char c : bytes) {
      block_[used_++] = static_cast<std::uint8_t>(c);
      // Compressing as soon as the block fills keeps used_ below 64 between bytes, so the next
      // write stays inside block_.
      if (used_ == block_.size()) {
        Compress();
        used_ = 0;
      }
    }
    bits_ += static_cast<std::uint64_t>(bytes.size()) * 8;
  }

  Sha256Digest Finish() noexcept {
    // Taken before the padding, because Add counts the padding bytes in bits_ too, and the length
    // must cover the message alone.
    const std::uint64_t bits = bits_;
    static constexpr char kOne[1] = {static_cast<char>(0x80)};
    static constexpr char kZero[1] = {0};
    Add({kOne, 1});
    // Stops with 8 bytes left for the length. "abc" takes 3 bytes plus 0x80, then 52 zeros; a
    // 60-byte tail runs through the end of its block and on to 56 in the next.
    while (used_ != 56) {
      Add({kZero, 1});
    }
    char length[8];
    for (int i = 0; i < 8; ++i) {
      // Most significant byte first: for "abc" the length is 24 bits, so seven zeros and then
      // 0x18.
      length[i] = static_cast<char>(bits >> (56 - 8 * i));
    }
    // These 8 bytes fill the block exactly, so Add runs the last Compress before hash_ is read.
    Add({length, sizeof length});
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        digest[4 * i + j] = static_cast<std::uint8_t>(hash_[i] >> (24 - 8 * j));
      }
    }
    return digest;
  }

private:
  void Compress() noexcept {
    std::uint32_t w[64];
    // Words are assembled big-endian by shifts, so the result does not depend on the machine's
    // byte order.
    for (std::size_t i = 0; i < 16; ++i) {
      w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
             std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
      const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = hash_[0], b = hash_[1], c = hash_[2], d = hash_[3];
    std::uint32_t e = hash_[4], f = hash_[5], g = hash_[6], h = hash_[7];
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
      const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the previous hash, modulo 2^32, which chains each block to
    // those before it.
    hash_[0] += a;
    hash_[1] += b;
    hash_[2] += c;
    hash_[3] += d;
    hash_[4] += e;
    hash_[5] += f;
    hash_[6] += g;
    hash_[7] += h;
  }

  std::array<std::uint32_t, 8> hash_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t bits_ = 0;
};

} // namespace

Sha256Digest Sha256(std::string_view bytes) noexcept {
  Sha256State state;
  state.Add(bytes);
  return state.Finish();
}

std::string Sha256Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t b : Sha256(bytes)) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

} // namespace update
