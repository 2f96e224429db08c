#pragma once

#include <functional>

// Where windows go and how large their dialogs are drawn, in the window
// system's logical pixels. Pure rules, so the backends share them and tests
// check them without a display.
namespace wingeo {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The top-left corner that centres a window of `size` (frame included) on
// `target`, moved inside `bounds` where it would stick out (to bounds' top
// left when it is larger than bounds).
Point CentredOn(Size size, Rect target, Rect bounds);

// The font pixel size at which a dialog fits into `available`: `nominal`
// when it fits there, else the largest smaller size whose window fits, not
// below `minimum`. windowAt gives the window's size (frame included) at a
// font pixel size; the layout grows with the font, though not in proportion
// (its units are rounded), so sizes are tried one by one from a first guess.
int FittingFontPixelSize(int nominal, int minimum, Size available, const std::function<Size(int)>& windowAt);

} // namespace wingeo
