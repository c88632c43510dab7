#pragma once

#include <cstdint>
#include <string>

namespace marvo {

// The seven colour themes of the windows, numbered 1 to 7 as the Style menu lists them; the
// settings key skinIndex stores the number minus 1.
constexpr int ThemeCount = 7;

// The theme a stored skinIndex selects: 0..6 give themes 1..7, anything else theme 1.
int ThemeForSkinIndex(int skinIndex);
bool IsTheme(int theme);

// Colours as 0xRRGGBB.
struct TThemeColours {
  uint32_t Window;      // window and dialog background
  uint32_t Bar;         // menu bar, tool bar, group frames
  uint32_t Accent;      // highlighted menu entry, pressed buttons, header
  uint32_t AccentText;  // text on the accent colour
  uint32_t Border;      // frames of buttons, boxes and groups
  uint32_t ButtonTop;   // buttons: top and bottom of their gradient
  uint32_t ButtonBottom;
  uint32_t OddRow;  // background of the source list's odd rows (1, 3, ...)
};

// The colours of a theme; any number outside 1..7 gets theme 1's colours with the neutral row tint.
TThemeColours ThemeColours(int theme);

// The source list's tint of odd rows: one colour per theme, #EBEBEB for any other number.
uint32_t OddRowColour(int theme);

// "#rrggbb".
std::string ColourName(uint32_t rgb);

// The Qt style sheet of a theme, applied to every window when it is shown.
std::string ThemeStyleSheet(int theme);

}  // namespace marvo
