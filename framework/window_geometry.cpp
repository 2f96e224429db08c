#include "framework/window_geometry.h"

#include <algorithm>

namespace wingeo {

namespace {

int Clamp(int pos, int length, int start, int span) {
  if (length >= span) {
    return start;
  }
  return std::clamp(pos, start, start + span - length);
}

bool Fits(Size window, Size available) {
  return window.width <= available.width && window.height <= available.height;
}

} // namespace

Point CentredOn(Size size, Rect target, Rect bounds) {
  const int x = target.x + (target.width - size.width) / 2;
  const int y = target.y + (target.height - size.height) / 2;
  return Point{Clamp(x, size.width, bounds.x, bounds.width), Clamp(y, size.height, bounds.y, bounds.height)};
}

int FittingFontPixelSize(int nominal, int minimum, Size available, const std::function<Size(int)>& windowAt) {
  const Size full = windowAt(nominal);
  if (Fits(full, available) || nominal <= minimum) {
    return nominal;
  }
  // First guess: the font shrunk by the scale that makes the window fit.
  const double scale = std::min(static_cast<double>(available.width) / std::max(full.width, 1),
                                static_cast<double>(available.height) / std::max(full.height, 1));
  int px = std::clamp(static_cast<int>(nominal * scale), minimum, nominal - 1);
  // Rounded units may leave it a pixel too large, or a pixel smaller than needed.
  while (px > minimum && !Fits(windowAt(px), available)) {
    --px;
  }
  while (px + 1 < nominal && Fits(windowAt(px + 1), available)) {
    ++px;
  }
  return px;
}

} // namespace wingeo
