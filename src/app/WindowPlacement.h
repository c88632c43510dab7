#pragma once

// Where a resizable window opens and what of its shape is kept for the next start: its place and
// size, whether it was maximised, the sizes of a splitter's panes and the widths of a list's
// columns. Stored as text in the settings file ("x,y,w,h" and comma-separated sizes); a value that
// is damaged or no longer fits the screens is ignored, never trusted.

#include <optional>
#include <string>
#include <vector>

#include "common/FitRect.h"

namespace marvo {

class TIniFile;

// "x,y,w,h"; nothing when the text is not four integers with a positive size.
std::optional<TFitRect> ParseWindowRect(const std::string &text);
std::string WindowRectText(const TFitRect &rect);

// `count` comma-separated sizes, each from 0 to a sane upper bound; nothing when the text is
// anything else (another count, a non-number, a negative or absurd size).
std::optional<std::vector<int>> ParseSizes(const std::string &text, size_t count);
std::string SizesText(const std::vector<int> &sizes);

// The rectangle a window opens at. A stored rectangle is kept when one screen can show it whole in
// size and shows its top edge with enough of it to grab and move it; it never opens smaller than
// the designed size. Anything else (no stored value, screens changed since) gives the designed size
// centred on the first screen. `screens` are the screens' available areas, the primary one first.
TFitRect PlaceWindow(const std::optional<TFitRect> &stored, int designedWidth, int designedHeight,
                     const std::vector<TFitRect> &screens);

// What a main window keeps of its shape, under one name in the [settings] section.
struct TWindowShape {
  std::optional<TFitRect> Normal;  // place and size when not maximised
  bool Maximized = false;
  std::optional<std::vector<int>> Splitter;  // the panes' sizes
  std::optional<std::vector<int>> Columns;   // the list's column widths
};

// Reads what is stored; damaged values come back empty. `splitterPanes` and `columnCount` are the
// counts the window has now: sizes stored for another layout are not used.
TWindowShape ReadWindowShape(const TIniFile &settings, size_t splitterPanes, size_t columnCount);
// Writes every value that is set, in one rewrite of the file.
void WriteWindowShape(TIniFile &settings, const TWindowShape &shape);

// A dialog's remembered size ("w,h"), or nothing.
std::optional<std::pair<int, int>> ReadDialogSize(const TIniFile &settings, const char *key);
void WriteDialogSize(TIniFile &settings, const char *key, int width, int height);

}  // namespace marvo
