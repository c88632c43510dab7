/*
 * Checks the program's names, paths and addresses in TGlobalObject, and how ReadHelpLinks combines
 * them with the settings file and an installed manual. The setters keep the old value when given
 * unusable text, so the tests set a good value first and then try to spoil it. ReadHelpLinks finds
 * the settings through the object's SettingsFile, which the test points into a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/GlobalUnit.h"
#include "app/HelpLinks.h"
#include "app/IniFile.h"
#include "support/TestSupport.h"

using namespace marvo;

TEST(GlobalObject, NameVersionPathsAndAddresses) {
  setenv("MARVO_CONFIG_DIR", "/tmp/marvo-config-test", 1);
  const TGlobalObject global;
  EXPECT_EQ(global.SettingsFile(), "/tmp/marvo-config-test/marvovideoconverter.ini");
  // Only the file name is compared, from the last slash on; the folder is left open here.
  EXPECT_EQ(global.ProfileFile().substr(global.ProfileFile().rfind('/')), "/marvovideoformat.ini");
  EXPECT_EQ(global.AppName(), "Marvo Video Converter");
  EXPECT_EQ(global.AppVersion(), " ver 1.30 ");
  EXPECT_EQ(global.MainCaption(), "Marvo Video Converter ver 1.30 ");
  // The release has no addresses of its own (no placeholder a user would land on).
  for (const std::string &address : {global.HelpPage(), global.WebSite(), global.SupportPage()}) EXPECT_EQ(address, "");
}

TEST(GlobalObject, SettersIgnoreShortPathsAndEmptyTexts) {
  TGlobalObject global;
  const std::string settings = global.SettingsFile();
  for (const char *tooShort : {"", "a", "/a", "a.i", "视频文"}) {  // 3 characters or fewer, bytes or not
    global.SetSettingsFile(tooShort);
    global.SetProfileFile(tooShort);
  }
  // The last text is 3 characters but 9 bytes, so a limit counted in bytes would have let it
  // through.
  EXPECT_EQ(global.SettingsFile(), settings);
  // Four characters is the shortest path that is taken.
  global.SetSettingsFile("/a.i");
  global.SetProfileFile("/视频/p");
  EXPECT_EQ(global.SettingsFile(), "/a.i");
  EXPECT_EQ(global.ProfileFile(), "/视频/p");

  global.SetHelpPage("https://example.org/help");
  global.SetAppName("");
  global.SetAppVersion("");
  // The address set above must survive this call.
  global.SetHelpPage("");
  global.SetWebSite("");
  global.SetSupportPage("");
  EXPECT_EQ(global.AppName(), "Marvo Video Converter");
  EXPECT_EQ(global.HelpPage(), "https://example.org/help");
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
  // Counts characters from the end: the last 3 of "x/视频" are "/视频". A count beyond the length
  // gives the whole text, and zero or less gives none.
  for (const Case &c : cases) EXPECT_EQ(TGlobalObject::RightText(c.text, c.count), c.expected) << c.text;
}

TEST(HelpLinks, TheManualUntilTheSettingsNameAddresses) {
  test::TTempDir temp;
  TGlobalObject global;
  global.SetSettingsFile(temp.File("marvovideoconverter.ini"));
  const std::string manual = temp.File("README.md");

  // Nothing installed, nothing set: no help, no entries.
  THelpLinks links = ReadHelpLinks(global, manual);
  // The joined text is empty only if all four parts are.
  EXPECT_EQ(links.HelpPage + links.Manual + links.WebSite + links.SupportPage, "");

  std::ofstream(manual) << "# Marvo Video Converter\n";
  links = ReadHelpLinks(global, manual);
  EXPECT_EQ(links.Manual, manual);
  EXPECT_EQ(links.HelpPage, "");

  // The settings are read at every call, and a set address wins over the release's.
  global.SetWebSite("https://release.example.org/");
  // The file names no WebSite yet, so the object's own address is used.
  EXPECT_EQ(ReadHelpLinks(global, manual).WebSite, "https://release.example.org/");
  TIniFile settings(global.SettingsFile());
  settings.WriteString("settings", "HelpPage", "https://help.example.org/");
  // The odd spelling checks that the key is found without regard to case.
  settings.WriteString("settings", "websITE", "https://www.example.org/");
  settings.WriteString("settings", "SupportPage", "mailto:support@example.org");
  links = ReadHelpLinks(global, manual);
  EXPECT_EQ(links.HelpPage, "https://help.example.org/");
  EXPECT_EQ(links.WebSite, "https://www.example.org/");
  EXPECT_EQ(links.SupportPage, "mailto:support@example.org");
  EXPECT_EQ(links.Manual, manual);
  // An emptied key hides the entry again.
  settings.WriteString("settings", "SupportPage", "");
  // The key stays in the file, but its empty value gives no address.
  EXPECT_EQ(ReadHelpLinks(global, manual).SupportPage, "");
}
