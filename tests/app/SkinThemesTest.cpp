/*
 * Checks how a stored skin index becomes a theme number, which colours and style sheet a theme
 * gives, and when an error text gets a full stop.
 */
#include <gtest/gtest.h>

#include "app/ErrorBoxText.h"
#include "app/SkinThemes.h"

using namespace marvo;

TEST(SkinThemes, StoredIndexSelectsATheme) {
  // Indexes 0 to 6 give themes 1 to 7; anything outside, such as 7 or -1, falls back to theme 1.
  const std::pair<int, int> cases[] = {{0, 1}, {3, 4}, {6, 7}, {7, 1}, {9, 1}, {-1, 1}};
  for (const auto &[stored, theme] : cases) EXPECT_EQ(ThemeForSkinIndex(stored), theme) << stored;
}

TEST(SkinThemes, OddRowsAreTintedPerTheme) {
  const uint32_t tints[] = {0xE2E6F6, 0xECECEC, 0xF8F2E0, 0xF6E6F1, 0xF7E1E1, 0xE2F7E1, 0xE1F0F7};
  for (int theme = 1; theme <= ThemeCount; ++theme) EXPECT_EQ(OddRowColour(theme), tints[theme - 1]) << theme;
  // Theme numbers just outside 1 to 7 get a neutral grey.
  EXPECT_EQ(OddRowColour(0), 0xEBEBEBu);
  EXPECT_EQ(OddRowColour(8), 0xEBEBEBu);
}

TEST(SkinThemes, EveryThemeHasItsOwnStyleSheet) {
  for (int theme = 1; theme <= ThemeCount; ++theme) {
    const std::string sheet = ThemeStyleSheet(theme);
    EXPECT_NE(sheet.find(ColourName(ThemeColours(theme).Accent)), std::string::npos) << theme;
    // Starting at theme + 1 compares each pair of sheets once.
    for (int other = theme + 1; other <= ThemeCount; ++other) EXPECT_NE(sheet, ThemeStyleSheet(other));
  }
  EXPECT_EQ(ColourName(0x0A0B0C), "#0a0b0c");
}

TEST(ErrorBoxText, FullStopAfterCharactersThatSortAfterTheStop) {
  // "!" and ")" sort before "." and stay as they are, while "?", "/", digits and letters sort
  // after it and get a stop. An empty text stays empty.
  const std::pair<const char *, const char *> cases[] = {
      {"Load failed", "Load failed."}, {"Stop!", "Stop!"}, {"done.", "done."},  {"", ""},
      {"code 7", "code 7."},           {"(ok)", "(ok)"},   {"what?", "what?."}, {"无法打开", "无法打开."},
      {"a path/", "a path/."},
  };
  for (const auto &[message, text] : cases) EXPECT_EQ(ErrorBoxText(message), text) << message;
}
