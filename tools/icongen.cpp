// Draws the program icon (a scanner with an update badge) at every size a
// desktop asks for, 256 down to 16 pixels, and writes it as an .ico file
// with 32-bit images and alpha.
//
//   tq-icongen --out FILE

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Rgba {
  float r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};

Rgba Color(int r, int g, int b) {
  return {r / 255.f, g / 255.f, b / 255.f, 1.f};
}

bool InRect(float x, float y, float x0, float y0, float x1, float y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

bool InCircle(float x, float y, float cx, float cy, float r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Point inside the triangle (counter-clockwise or clockwise).
bool InTriangle(float x, float y, std::array<float, 6> t) {
  auto side = [&](int i, int j) {
    return (t[j] - t[i]) * (y - t[i + 1]) - (t[j + 1] - t[i + 1]) * (x - t[i]);
  };
  const float a = side(0, 2), b = side(2, 4), c = side(4, 0);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// The picture on a 32-unit canvas, y downwards; last shape on top.
Rgba Sample(float x, float y) {
  Rgba c = kClear;
  // Sheet of paper going into the scanner, with lines of text.
  if (InRect(x, y, 7, 3, 21, 18)) {
    c = Color(0x90, 0xA4, 0xAE);
  }
  if (InRect(x, y, 8, 4, 20, 18)) {
    c = Color(0xFF, 0xFF, 0xFF);
    for (float line = 7; line < 16; line += 3) {
      if (InRect(x, y, 10, line, 18, line + 1)) {
        c = Color(0x90, 0xA4, 0xAE);
      }
    }
  }
  // Scanner body, its lighter top face, the paper slot and a lamp.
  if (InRect(x, y, 2, 16, 30, 29)) {
    c = Color(0x37, 0x47, 0x4F);
  }
  if (InRect(x, y, 3, 17, 29, 20)) {
    c = Color(0x78, 0x90, 0x9C);
  }
  if (InRect(x, y, 5, 18, 23, 19)) {
    c = Color(0x26, 0x32, 0x38);
  }
  if (InCircle(x, y, 25.5f, 24.5f, 1.5f)) {
    c = Color(0x66, 0xBB, 0x6A);
  }
  // Update badge: green disc with a white arrow pointing up.
  if (InCircle(x, y, 23, 9, 8)) {
    c = Color(0xFF, 0xFF, 0xFF);
  }
  if (InCircle(x, y, 23, 9, 7)) {
    c = Color(0x2E, 0x7D, 0x32);
  }
  if (InTriangle(x, y, {23, 3, 28, 9, 18, 9}) || InRect(x, y, 21, 9, 25, 14)) {
    c = Color(0xFF, 0xFF, 0xFF);
  }
  return c;
}

// Straight (not premultiplied) BGRA rows, top row first.
std::vector<std::uint8_t> Render(int size) {
  constexpr int kGrid = 4;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(size * size * 4));
  const float scale = 32.f / static_cast<float>(size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kGrid; ++sy) {
        for (int sx = 0; sx < kGrid; ++sx) {
          const Rgba s = Sample((static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kGrid) * scale,
                                (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kGrid) * scale);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
      };
      std::uint8_t* p = &bgra[static_cast<std::size_t>((py * size + px) * 4)];
      p[0] = a > 0 ? byte(b / a) : 0;
      p[1] = a > 0 ? byte(g / a) : 0;
      p[2] = a > 0 ? byte(r / a) : 0;
      p[3] = byte(a / (kGrid * kGrid));
    }
  }
  return bgra;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER (height doubled for the mask), the colour
// rows bottom-up, then the 1-bit AND mask (1 = transparent), rows padded to 32 bits.
std::vector<std::uint8_t> IconImage(int size) {
  const std::vector<std::uint8_t> bgra = Render(size);
  const int maskStride = ((size + 31) / 32) * 4;
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(size * 2));
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; ++i) {
    Put32(out, 0); // BI_RGB, image size, resolutions, colours
  }
  for (int y = size - 1; y >= 0; --y) {
    const auto row = bgra.begin() + y * size * 4;
    out.insert(out.end(), row, row + size * 4);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x) {
      if (bgra[static_cast<std::size_t>((y * size + x) * 4 + 3)] == 0) {
        mask[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

std::vector<std::uint8_t> IconFile(std::initializer_list<int> sizes) {
  std::vector<std::vector<std::uint8_t>> images;
  for (int s : sizes) {
    images.push_back(IconImage(s));
  }
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1); // icon
  Put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  auto size = sizes.begin();
  for (const auto& image : images) {
    // 256 is written as 0.
    out.push_back(static_cast<std::uint8_t>(*size & 0xFF));
    out.push_back(static_cast<std::uint8_t>(*size++ & 0xFF));
    out.push_back(0); // no palette
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, 32); // bits per pixel
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const auto& image : images) {
    out.insert(out.end(), image.begin(), image.end());
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--out") {
    std::cerr << "usage: tq-icongen --out FILE\n";
    return 2;
  }
  const std::vector<std::uint8_t> ico = IconFile({256, 128, 64, 48, 32, 24, 16});
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::cerr << "tq-icongen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
