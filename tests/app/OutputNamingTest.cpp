#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

namespace {

TEST(OutputNaming, NewNamesSkipExistingAndPlannedFiles) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  EXPECT_EQ(NewOutputName(folder, "/src/a.avi", "_ipod.mp4"), folder + "a_(new)_ipod.mp4");
  std::ofstream(folder + "a_(new)_ipod.mp4") << "";
  std::ofstream(folder + "a_(new_1)_ipod.mp4") << "";
  EXPECT_EQ(NewOutputName(folder, "/src/a.avi", "_ipod.mp4"), folder + "a_(new_2)_ipod.mp4");
  // Only the last extension goes; a name without one is kept whole.
  EXPECT_EQ(NewOutputName(folder, "/src/my.clip.v2.mkv", ".avi"), folder + "my.clip.v2_(new).avi");
  EXPECT_EQ(NewOutputName(folder, "/src/noext", ".avi"), folder + "noext_(new).avi");

  // A run plans every name before writing any: the same base name twice gets two names.
  TOutputPlanner planner(dir.Path());
  EXPECT_EQ(planner.Plan("/one/a.mkv", "_ipod.mp4"), folder + "a_(new_2)_ipod.mp4");
  EXPECT_EQ(planner.Plan("/two/a.mov", "_ipod.mp4"), folder + "a_(new_3)_ipod.mp4");
  EXPECT_EQ(planner.Plan("/two/b.mov", "_ipod.mp4"), folder + "b_(new)_ipod.mp4");
}

TEST(OutputNaming, StoredFolderIsMadeOrReplacedByTheDefault) {
  TTempDir home;
  const char *oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);

  const std::string settingsFile = home.File("settings.ini");
  TIniFile settings(settingsFile);
  std::vector<std::string> warnings;
  const auto warn = [&](const std::string &text) { warnings.push_back(text); };

  // Missing: the default folder, made on demand.
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.Path() + "/videoconverter/x_(new).mp4");
  EXPECT_TRUE(warnings.empty());

  settings.WriteString("settings", "OutPutDir", home.File("a/b/c"));
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.File("a/b/c/x_(new).mp4"));
  EXPECT_TRUE(warnings.empty());

  // A folder that cannot be made (below a plain file): one warning, the default folder is stored.
  std::ofstream(home.File("file")) << "x";
  settings.WriteString("settings", "OutPutDir", home.File("file/out"));
  EXPECT_EQ(OutputPathFor(settingsFile, "/src/x.avi", ".mp4", warn), home.Path() + "/videoconverter/x_(new).mp4");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "无法创建输出目录:" + home.File("file/out") + ".It will create default directory " +
                             home.Path() + "/videoconverter!");
  EXPECT_EQ(settings.ReadString("settings", "OutPutDir", ""), home.Path() + "/videoconverter");

  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
