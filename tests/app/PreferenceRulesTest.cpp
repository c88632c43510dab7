// The preferences dialog's rules: what it shows, the check box pairs, Default and OK.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/PreferenceRules.h"
#include "app/Snapshots.h"
#include "common/Paths.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

class PreferenceRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *home = std::getenv("HOME");
    FSavedHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
  }
  void TearDown() override { setenv("HOME", FSavedHome.c_str(), 1); }

  test::TTempDir FFolder;
  TIniFile Settings{FFolder.File("settings.ini")};
  std::string FSavedHome;
};

}  // namespace

TEST_F(PreferenceRulesTest, AFreshInstallationShowsItsDefaults) {
  const TPreferenceValues v = LoadPreferences(Settings);
  // One default: the folder the dialog shows (and its Open opens) is where snapshots go.
  EXPECT_EQ(v.SnapFolder, DefaultSnapshotFolder());
  EXPECT_EQ(v.SnapFolder, ReadSnapshotSettings(Settings.Load()).Folder);
  EXPECT_TRUE(v.FullSize && v.SmallSize && v.Bmp && v.Jpg);
  EXPECT_EQ(v.Quality, 30);
  EXPECT_EQ(v.Priority, 1);
  EXPECT_TRUE(v.QualityEnabled());
}

TEST_F(PreferenceRulesTest, DefaultThenOkStoresTheDefaults) {
  Settings.WriteString("settings", "other", "kept");
  StorePreferences(Settings, DefaultPreferences());
  const TIniDocument doc = Settings.Load();
  EXPECT_EQ(doc.ReadInteger("settings", "snapBmp", -1), 1);
  EXPECT_EQ(doc.ReadInteger("settings", "snapJpg", -1), 0);
  EXPECT_EQ(doc.ReadInteger("settings", "snapFullSize", -1), 1);
  EXPECT_EQ(doc.ReadInteger("settings", "snapSmallSize", -1), 0);
  EXPECT_EQ(doc.ReadInteger("settings", "jpgCmp", -1), 20);
  EXPECT_EQ(doc.ReadInteger("settings", "priority", -1), 1);
  EXPECT_EQ(doc.ReadString("settings", "snapOutPutDir", ""), DefaultSnapshotFolder());
  EXPECT_EQ(doc.ReadString("settings", "other", ""), "kept");
  EXPECT_FALSE(LoadPreferences(Settings).QualityEnabled());
}

TEST_F(PreferenceRulesTest, OkStoresWhatIsShownAndLoadReadsItBack) {
  TPreferenceValues v = LoadPreferences(Settings);
  v.SnapFolder = "";  // an empty box stores the default folder
  v.SmallSize = false;
  v.Quality = 0;  // not a quality: the stored one stays
  v.Priority = 3;
  Settings.WriteInteger("settings", "jpgCmp", 77);
  StorePreferences(Settings, v);
  const TPreferenceValues back = LoadPreferences(Settings);
  EXPECT_EQ(back.SnapFolder, DefaultSnapshotFolder());
  EXPECT_FALSE(back.SmallSize);
  EXPECT_TRUE(back.FullSize);
  EXPECT_EQ(back.Quality, 77);
  EXPECT_EQ(back.Priority, 3);
  // Any stored value but 1 shows its box unchecked.
  Settings.WriteString("settings", "snapBmp", "2");
  EXPECT_FALSE(LoadPreferences(Settings).Bmp);
}

TEST(PreferenceRules, OneBoxOfEachPairStaysChecked) {
  EXPECT_TRUE(AfterClick(false, false));  // unchecking the last checked box of a pair
  EXPECT_FALSE(AfterClick(false, true));
  EXPECT_TRUE(AfterClick(true, false));
  EXPECT_TRUE(AfterClick(true, true));
  EXPECT_FALSE(QualityInRange(0));
  EXPECT_TRUE(QualityInRange(1));
  EXPECT_TRUE(QualityInRange(100));
  EXPECT_FALSE(QualityInRange(101));
}
