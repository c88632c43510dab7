/*
 * Turns comma-separated settings text into rectangles and size lists and back, and decides where a
 * window opens. Reading starts in ParseIntegers, which checks form and count; ParseWindowRect,
 * ParseSizes and ReadDialogSize then add their own range checks, so a bad value becomes nullopt,
 * not a half-filled result. PlaceWindow takes a stored rectangle only when Shows accepts it on one
 * of the screens, and otherwise centres the designed size.
 */
#include "app/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>

#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "common/Convert.h"

namespace marvo {

namespace {

// Larger than any screen made so far: a bigger value is damage, not a window.
constexpr int LargestSize = 100000;
// How much of a window's top edge must be on a screen for the user to grab it.
constexpr int GrabWidth = 100;
constexpr int GrabHeight = 24;

// One piece that is not a number rejects the whole text. The count is compared only at the end, so
// with a count of 2 both "5" and "5,6,7" give nothing. Any text yields at least one piece, so a
// count of 0 never succeeds.
std::optional<std::vector<int>> ParseIntegers(const std::string &text, size_t count) {
  std::vector<int> values;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    int value = 0;
    if (!TryStrToInt(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)), value))
      return std::nullopt;
    values.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

std::string IntegersText(const std::vector<int> &values) {
  std::string text;
  for (size_t index = 0; index < values.size(); ++index) text += (index ? "," : "") + std::to_string(values[index]);
  return text;
}

// With a screen from 0 to 1920, a window at Left 1850 and 800 wide shows 70 columns and is
// refused; at Left -700 it shows exactly 100 and passes.
bool Shows(const TFitRect &screen, const TFitRect &window) {
  if (window.Width > screen.Width || window.Height > screen.Height) return false;
  if (window.Top < screen.Top || window.Top + GrabHeight > screen.Bottom()) return false;
  const int visible = std::min(window.Right(), screen.Right()) - std::max(window.Left, screen.Left);
  // A window narrower than GrabWidth has to be visible over its full width. The difference is
  // negative when the window lies beside the screen, so that case fails too.
  return visible >= std::min(GrabWidth, window.Width);
}

}  // namespace

std::optional<TFitRect> ParseWindowRect(const std::string &text) {
  const std::optional<std::vector<int>> values = ParseIntegers(text, 4);
  if (!values) return std::nullopt;
  const TFitRect rect{(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
  // Negative Left and Top are accepted, because a screen left of or above another one can have
  // negative coordinates.
  if (rect.Width <= 0 || rect.Height <= 0 || rect.Width > LargestSize || rect.Height > LargestSize ||
      std::abs(rect.Left) > LargestSize || std::abs(rect.Top) > LargestSize)
    return std::nullopt;
  return rect;
}

std::string WindowRectText(const TFitRect &rect) {
  return IntegersText({rect.Left, rect.Top, rect.Width, rect.Height});
}

std::optional<std::vector<int>> ParseSizes(const std::string &text, size_t count) {
  std::optional<std::vector<int>> values = ParseIntegers(text, count);
  // Zero is a valid size here, so callers that need a positive one, such as ReadDialogSize, check
  // that themselves.
  if (values && std::any_of(values->begin(), values->end(), [](int size) { return size < 0 || size > LargestSize; }))
    return std::nullopt;
  return values;
}

std::string SizesText(const std::vector<int> &sizes) {
  return IntegersText(sizes);
}

TFitRect PlaceWindow(const std::optional<TFitRect> &stored, int designedWidth, int designedHeight,
                     const std::vector<TFitRect> &screens) {
  if (stored) {
    TFitRect window = *stored;
    // Growing comes before the screen test, so the size tested is the size returned. A stored
    // width of 600 with a designed 800 is tested as 800.
    window.Width = std::max(window.Width, designedWidth);
    window.Height = std::max(window.Height, designedHeight);
    if (std::any_of(screens.begin(), screens.end(), [&](const TFitRect &screen) { return Shows(screen, window); }))
      return window;
  }
  TFitRect window{0, 0, designedWidth, designedHeight};
  if (!screens.empty()) {
    const TFitRect &primary = screens.front();
    // A 1920 wide screen at Left 0 and a designed width of 800 give 560. Without screens the
    // window stays at 0,0.
    window.Left = primary.Left + (primary.Width - designedWidth) / 2;
    window.Top = primary.Top + (primary.Height - designedHeight) / 2;
  }
  return window;
}

TWindowShape ReadWindowShape(const TIniFile &settings, size_t splitterPanes, size_t columnCount) {
  const TIniDocument document = settings.Load();
  TWindowShape shape;
  shape.Normal = ParseWindowRect(document.ReadString(settings::Section, settings::MainWindow, ""));
  shape.Maximized = document.ReadBool(settings::Section, settings::MainWindowMaximized, false);
  shape.Splitter = ParseSizes(document.ReadString(settings::Section, settings::MainSplitter, ""), splitterPanes);
  shape.Columns = ParseSizes(document.ReadString(settings::Section, settings::ListColumns, ""), columnCount);
  return shape;
}

void WriteWindowShape(TIniFile &settings, const TWindowShape &shape) {
  settings.Update([&shape](TIniDocument &document) {
    // An unset value is skipped, not erased; only the maximised flag is written each time.
    if (shape.Normal) document.WriteString(settings::Section, settings::MainWindow, WindowRectText(*shape.Normal));
    document.WriteBool(settings::Section, settings::MainWindowMaximized, shape.Maximized);
    if (shape.Splitter) document.WriteString(settings::Section, settings::MainSplitter, SizesText(*shape.Splitter));
    if (shape.Columns) document.WriteString(settings::Section, settings::ListColumns, SizesText(*shape.Columns));
    return true;
  });
}

std::optional<std::pair<int, int>> ReadDialogSize(const TIniFile &settings, const char *key) {
  const std::optional<std::vector<int>> size = ParseSizes(settings.ReadString(settings::Section, key, ""), 2);
  if (!size || (*size)[0] <= 0 || (*size)[1] <= 0) return std::nullopt;
  return std::make_pair((*size)[0], (*size)[1]);
}

void WriteDialogSize(TIniFile &settings, const char *key, int width, int height) {
  settings.WriteString(settings::Section, key, SizesText({width, height}));
}

}  // namespace marvo
