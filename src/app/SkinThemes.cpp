/*
 * Derives the windows' colours from one constant table and turns them into a Qt style sheet. A
 * stored skinIndex becomes a theme number in ThemeForSkinIndex, ThemeColours looks up its row, and
 * ThemeStyleSheet writes that row's colours into the rules through ColourName. Nothing is cached
 * or changed, so calls may come in any order.
 */
#include "app/SkinThemes.h"

#include "common/Format.h"

namespace marvo {

namespace {

// Default, grey, orange, purple, red, green and light blue, each a family of its row tint.
constexpr TThemeColours Themes[ThemeCount] = {
    {0xF0F2FA, 0xDCE2F4, 0x4A6FC7, 0xFFFFFF, 0x8EA3D8, 0xFFFFFF, 0xDCE3F6, 0xE2E6F6},
    {0xF2F2F2, 0xDDDDDD, 0x6E6E6E, 0xFFFFFF, 0x9E9E9E, 0xFFFFFF, 0xE0E0E0, 0xECECEC},
    {0xFCF8EE, 0xF6E6BE, 0xD98A1E, 0xFFFFFF, 0xD9B16A, 0xFFFFFF, 0xF6E4BC, 0xF8F2E0},
    {0xFAF1F7, 0xEBD2E4, 0x9A4A8C, 0xFFFFFF, 0xC08DB6, 0xFFFFFF, 0xEED6E7, 0xF6E6F1},
    {0xFBF0F0, 0xF0CFCF, 0xC23B3B, 0xFFFFFF, 0xD58C8C, 0xFFFFFF, 0xF2D2D2, 0xF7E1E1},
    {0xF1FAF0, 0xD2EFCF, 0x3C9A3A, 0xFFFFFF, 0x8CC68A, 0xFFFFFF, 0xD4F0D2, 0xE2F7E1},
    {0xF0F7FB, 0xCFE6F2, 0x2F8CC0, 0xFFFFFF, 0x86BCDB, 0xFFFFFF, 0xD2E8F4, 0xE1F0F7},
};

constexpr uint32_t NeutralRow = 0xEBEBEB;
constexpr uint32_t ReadOnlyBox = 0xE3E3E3;  // the system's 3-D light colour

}  // namespace

// The range is checked before 1 is added, so a huge stored value cannot overflow: 6 gives 7, while
// 7 and -1 both give 1.
int ThemeForSkinIndex(int skinIndex) {
  return skinIndex >= 0 && skinIndex < ThemeCount ? skinIndex + 1 : 1;
}

bool IsTheme(int theme) {
  return theme >= 1 && theme <= ThemeCount;
}

TThemeColours ThemeColours(int theme) {
  // Themes count from 1 and the table from 0; the check keeps the index within 0..6.
  if (IsTheme(theme)) return Themes[theme - 1];
  TThemeColours colours = Themes[0];
  colours.OddRow = NeutralRow;
  return colours;
}

// Taken from the same row as the style sheet's hover colour, so the list's tint and the hover tint
// agree.
uint32_t OddRowColour(int theme) {
  return ThemeColours(theme).OddRow;
}

// The mask drops anything above 24 bits and the zero padding keeps six digits, as Qt needs for
// this form: 0x00000F gives "#00000f".
std::string ColourName(uint32_t rgb) {
  return Format("#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
}

// Where two rules of equal weight set the same property, the later one wins, as in CSS. The base,
// hover, pressed and disabled rules of a widget therefore stand in that order.
std::string ThemeStyleSheet(int theme) {
  const TThemeColours c = ThemeColours(theme);
  const std::string window = ColourName(c.Window), bar = ColourName(c.Bar), accent = ColourName(c.Accent),
                    accentText = ColourName(c.AccentText), border = ColourName(c.Border), top = ColourName(c.ButtonTop),
                    bottom = ColourName(c.ButtonBottom);
  std::string sheet;
  sheet += "QMainWindow, QDialog { background: " + window + "; }\n";
  sheet += "QMenuBar { background: " + bar + "; border-bottom: 1px solid " + border + "; }\n";
  sheet += "QMenuBar::item { padding: 3px 8px; background: transparent; }\n";
  sheet += "QMenuBar::item:selected, QMenu::item:selected { background: " + accent + "; color: " + accentText + "; }\n";
  sheet += "QMenu { background: " + window + "; border: 1px solid " + border + "; }\n";
  sheet += "QMenu::item { padding: 4px 24px 4px 24px; }\n";
  sheet += "QMenu::item:disabled { color: #9a9a9a; }\n";
  sheet += "QMenu::separator { height: 1px; background: " + border + "; margin: 3px 6px; }\n";
  // Matches by object name, so the tool bar loses its colours if the widget is renamed without
  // changing this rule.
  sheet += "QWidget#wgtToolBar { background: " + bar + "; border-bottom: 1px solid " + border + "; }\n";
  // The invisible border already takes up its pixel, so a button does not shift when hovering
  // colours it.
  sheet += "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px; }\n";
  sheet += "QToolButton:hover { border-color: " + border + "; background: " + window + "; }\n";
  sheet += "QToolButton:pressed { background: " + accent + "; color: " + accentText + "; }\n";
  sheet += "QPushButton { border: 1px solid " + border +
           "; border-radius: 3px; padding: 3px 10px; background: " + "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 " +
           top + ", stop:1 " + bottom + "); }\n";
  sheet += "QPushButton:hover { border-color: " + accent + "; }\n";
  // A pressed button is usually under the mouse as well; it takes its background from here and
  // keeps the accent border of the hover rule.
  sheet += "QPushButton:pressed { background: " + accent + "; color: " + accentText + "; }\n";
  sheet += "QPushButton:disabled { color: #9a9a9a; }\n";
  sheet +=
      "QGroupBox { border: 1px solid " + border + "; border-radius: 4px; margin-top: 8px; background: " + bar + "; }\n";
  // Places the title in the 8-pixel top margin that the group box rule leaves free for it.
  sheet += "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }\n";
  sheet += "QComboBox, QLineEdit { border: 1px solid " + border + "; border-radius: 2px; padding: 2px 4px; " +
           "background: #ffffff; }\n";
  // The property test makes this rule outweigh the plain QLineEdit rule above, so the grey
  // replaces the white.
  sheet += "QLineEdit[readOnly=\"true\"] { background: " + ColourName(ReadOnlyBox) + "; }\n";
  sheet += "QComboBox:focus, QLineEdit:focus { border-color: " + accent + "; }\n";
  sheet += "QComboBox:disabled, QLineEdit:disabled { color: #9a9a9a; background: " + ColourName(ReadOnlyBox) + "; }\n";
  // Every list and every drop-down: the text keeps its contrast on the row under the mouse, on the
  // chosen row (with or without the focus) and on a row that cannot be chosen.
  const std::string hover = ColourName(c.OddRow);
  sheet += "QAbstractItemView { color: #000000; background: #ffffff; selection-background-color: " + accent +
           "; selection-color: " + accentText + "; outline: 0; }\n";
  sheet += "QComboBox QAbstractItemView { border: 1px solid " + border + "; }\n";
  sheet += "QComboBox QAbstractItemView::item, QListView::item { padding: 2px 4px; min-height: 18px; }\n";
  sheet += "QAbstractItemView::item:hover { background: " + hover + "; color: #000000; }\n";
  // Naming the selected and hover states together outweighs the plain hover rule, so a chosen row
  // under the mouse keeps the accent colours.
  sheet +=
      "QAbstractItemView::item:selected, QAbstractItemView::item:selected:active, "
      "QAbstractItemView::item:selected:!active, QAbstractItemView::item:selected:hover { background: " +
      accent + "; color: " + accentText + "; }\n";
  sheet += "QAbstractItemView::item:focus { border: 1px dotted " + border + "; }\n";
  // As heavy as the hover rule but later, so it wins where both match.
  sheet += "QAbstractItemView::item:disabled { color: #9a9a9a; background: transparent; }\n";
  sheet += "QTreeView { border: 1px solid " + border + "; background: #ffffff; }\n";
  sheet += "QHeaderView::section { background: " + bar + "; border: 0; border-right: 1px solid " + border +
           "; border-bottom: 1px solid " + border + "; padding: 2px 4px; }\n";
  return sheet;
}

}  // namespace marvo
