// Where a resizable window opens and how its shape is kept in the settings file.

#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "app/WindowPlacement.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

// PlaceWindow gets the stored rectangle, the designed width and height, and the screens' available
// areas. It gives back the stored place, grown to the designed size where smaller, or else the
// designed size centred on the first screen.
TEST(WindowPlacement, AStoredPlaceIsKeptOnlyWhereAScreenShowsIt) {
  // The screens stand side by side: the second covers x from 1920 up to 3200, so a window stored
  // at x 3300 lies past both.
  const std::vector<TFitRect> twoScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct TCase {
    const char *Why;
    std::optional<TFitRect> Stored;
    TFitRect Expected;
  };
  // Centred on the first screen: (1920 - 760) / 2 = 580, and (1080 - 519) / 2 = 280.5, cut to 280.
  const TFitRect centred{580, 280, 760, 519};
  const TCase cases[] = {
      {"nothing stored", std::nullopt, centred},
      {"on the first screen", TFitRect{100, 50, 1200, 800}, {100, 50, 1200, 800}},
      {"on the second screen", TFitRect{2000, 10, 1000, 900}, {2000, 10, 1000, 900}},
      {"partly off a screen's right edge, title still reachable", TFitRect{1800, 100, 900, 600}, {1800, 100, 900, 600}},
      {"smaller than designed grows to it", TFitRect{10, 10, 300, 200}, {10, 10, 760, 519}},
      {"off every screen", TFitRect{5000, 5000, 800, 600}, centred},
      {"above the top: the title bar cannot be grabbed", TFitRect{100, -300, 800, 600}, centred},
      {"larger than any screen (a screen was removed)", TFitRect{0, 0, 2500, 1400}, centred},
      {"on the screen of a removed third monitor", TFitRect{3300, 0, 800, 600}, centred},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_EQ(PlaceWindow(c.Stored, 760, 519, twoScreens), c.Expected);
  }
  // A screen whose available area does not start at 0 (a panel on the left): centred in it.
  EXPECT_EQ(PlaceWindow(std::nullopt, 760, 519, {{64, 0, 1856, 1080}}), (TFitRect{612, 280, 760, 519}));
  // With no screen to centre on, the window takes its designed size at the origin.
  EXPECT_EQ(PlaceWindow(std::nullopt, 760, 519, {}), (TFitRect{0, 0, 760, 519}));
}

TEST(WindowPlacement, DamagedTextsAreIgnored) {
  EXPECT_EQ(ParseWindowRect("10,20,800,600"), (TFitRect{10, 20, 800, 600}));
  // Blanks around the numbers are accepted, and a position may be negative, while width and height
  // have to be positive.
  EXPECT_EQ(ParseWindowRect(" -10 , 20,800, 600"), (TFitRect{-10, 20, 800, 600}));
  // One bad field refuses the whole text, with no partial result; the height 99999999999 is
  // refused too, as it does not fit a 32-bit int.
  for (const char *damaged : {"", "10,20,800", "10,20,800,600,1", "a,b,c,d", "10,20,0,600", "10,20,800,-1",
                              "10,20,800,99999999999", "10,,800,600", "10;20;800;600"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(ParseWindowRect(damaged));
  }
  EXPECT_EQ(ParseSizes("140,70,90,120,60", 5), (std::vector<int>{140, 70, 90, 120, 60}));
  // A size of 0 is valid in a list, unlike the width or height of a rectangle.
  EXPECT_EQ(ParseSizes("0,300", 2), (std::vector<int>{0, 300}));
  for (const char *damaged : {"140,70,90,120", "140,70,90,120,60,5", "140,-70,90,120,60", "x,70,90,120,60"}) {
    SCOPED_TRACE(damaged);
    EXPECT_FALSE(ParseSizes(damaged, 5));
  }
  EXPECT_EQ(SizesText({140, 70, 90}), "140,70,90");
  EXPECT_EQ(WindowRectText({-5, 7, 800, 600}), "-5,7,800,600");
}

TEST(WindowPlacement, TheShapeGoesThroughTheSettingsFileAndKeepsTheRest) {
  TTempDir dir;
  TIniFile settings(dir.File("settings.ini"));
  // An unrelated setting goes into the same section first; reading back 7 after the shape is
  // written shows that other keys are left alone.
  settings.WriteInteger(settings::Section, settings::OutPutFormat, 7);
  const TWindowShape empty = ReadWindowShape(settings, 2, 5);
  EXPECT_FALSE(empty.Normal || empty.Maximized || empty.Splitter || empty.Columns);

  TWindowShape shape;
  shape.Normal = TFitRect{30, 40, 1000, 700};
  shape.Maximized = true;
  shape.Splitter = std::vector<int>{700, 280};
  shape.Columns = std::vector<int>{300, 80, 90, 200, 60};
  WriteWindowShape(settings, shape);
  const TWindowShape read = ReadWindowShape(settings, 2, 5);
  EXPECT_EQ(read.Normal, shape.Normal);
  EXPECT_TRUE(read.Maximized);
  EXPECT_EQ(read.Splitter, shape.Splitter);
  EXPECT_EQ(read.Columns, shape.Columns);
  EXPECT_EQ(settings.ReadInteger(settings::Section, settings::OutPutFormat, 0), 7);
  // Widths stored for another set of columns are not forced on this one.
  EXPECT_FALSE(ReadWindowShape(settings, 2, 6).Columns);

  EXPECT_FALSE(ReadDialogSize(settings, settings::CropDialogSize));
  WriteDialogSize(settings, settings::CropDialogSize, 800, 560);
  EXPECT_EQ(ReadDialogSize(settings, settings::CropDialogSize), std::make_pair(800, 560));
  // A zero width refuses the pair, although the height 560 would be usable by itself.
  settings.WriteString(settings::Section, settings::TrimDialogSize, "0,560");
  EXPECT_FALSE(ReadDialogSize(settings, settings::TrimDialogSize));
}
