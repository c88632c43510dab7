#include <gtest/gtest.h>

#include <cstdlib>

#include "app/GlobalUnit.h"

using namespace marvo;

TEST(GlobalObject, NameVersionPathsAndAddresses) {
  setenv("MARVO_CONFIG_DIR", "/tmp/marvo-config-test", 1);
  const TGlobalObject global;
  EXPECT_EQ(global.SettingsFile(), "/tmp/marvo-config-test/marvovideoconverter.ini");
  EXPECT_EQ(global.ProfileFile().substr(global.ProfileFile().rfind('/')), "/marvovideoformat.ini");
  EXPECT_EQ(global.AppName(), "Marvo Video Converter");
  EXPECT_EQ(global.AppVersion(), " ver 1.30 ");
  EXPECT_EQ(global.MainCaption(), "Marvo Video Converter ver 1.30 ");
  for (const std::string &address : {global.HelpPage(), global.WebSite(), global.SupportPage()})
    EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
}

TEST(GlobalObject, SettersIgnoreShortPathsAndEmptyTexts) {
  TGlobalObject global;
  const std::string settings = global.SettingsFile();
  for (const char *tooShort : {"", "a", "/a", "a.i", "视频文"}) {  // 3 characters or fewer, bytes or not
    global.SetSettingsFile(tooShort);
    global.SetProfileFile(tooShort);
  }
  EXPECT_EQ(global.SettingsFile(), settings);
  global.SetSettingsFile("/a.i");
  global.SetProfileFile("/视频/p");
  EXPECT_EQ(global.SettingsFile(), "/a.i");
  EXPECT_EQ(global.ProfileFile(), "/视频/p");

  global.SetAppName("");
  global.SetAppVersion("");
  global.SetHelpPage("");
  global.SetWebSite("");
  global.SetSupportPage("");
  EXPECT_EQ(global.AppName(), "Marvo Video Converter");
  EXPECT_FALSE(global.HelpPage().empty());
  global.SetAppVersion(" ver 2 ");
  global.SetWebSite("https://example.org/");
  EXPECT_EQ(global.AppVersion(), " ver 2 ");
  EXPECT_EQ(global.WebSite(), "https://example.org/");
}

TEST(GlobalObject, RightText) {
  struct Case {
    const char *text;
    int count;
    const char *expected;
  } cases[] = {
      {"/home/a/", 1, "/"}, {"/home/a", 1, "a"}, {"abc", 5, "abc"},  {"abc", 0, ""},
      {"abc", -1, ""},      {"", 1, ""},         {"/视频", 1, "频"}, {"x/视频", 3, "/视频"},
  };
  for (const Case &c : cases) EXPECT_EQ(TGlobalObject::RightText(c.text, c.count), c.expected) << c.text;
}
