/*
 * Checks how the program picks its default folders and the language of its messages from
 * environment variables and the desktop's user-dirs.dirs file. The parser is first fed text
 * directly, then the whole lookup runs against a temporary home folder, where each step changes
 * one layer and looks at the resulting paths. The environment belongs to the whole process, so the
 * tests that change it go through a guard object that undoes the changes when the test ends. The
 * last test probes whether folders could be created, and that the probe leaves the disk as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "common/MessageLocale.h"
#include "common/Paths.h"
#include "common/UserDirs.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

// Sets environment variables for one test and puts the old values back.
class TEnvironment {
 public:
  // An empty optional removes the variable, which is not the same as setting it to an empty
  // string.
  void Set(const char *name, const std::optional<std::string> &value) {
    // Only the first change of a name is recorded. A later call would otherwise save the test's
    // own value and restore that.
    if (!FSaved.count(name)) {
      const char *old = std::getenv(name);
      // The text is copied at once, because the pointer from getenv may not survive the setenv or
      // unsetenv below.
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~TEnvironment() {
    for (const auto &[name, value] : FSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // The value each variable had before the test, with nullopt for one that was not set.
  std::map<std::string, std::optional<std::string>> FSaved;
};

}  // namespace

// The key has to match as a whole and the value has to be quoted and start with $HOME or a slash.
// A trailing slash is dropped, so "/data/视频/" gives "/data/视频", and a line that does not qualify
// gives an empty string.
TEST(UserDirs, LinesOfUserDirsFile) {
  const struct {
    const char *Content;
    const char *Expected;
  } cases[] = {
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/u/Videos"},
      {"# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/data/视频/\"\n", "/data/视频"},
      {"XDG_VIDEOS_DIR=\"$HOME/A\"\nXDG_VIDEOS_DIR=\"$HOME/B\"\n", "/home/u/B"},  // the last line wins
      {"XDG_VIDEOS_DIR=\"$HOME\"\n", "/home/u"},
      {"  XDG_VIDEOS_DIR=\"$HOME/V\"\r\n", "/home/u/V"},
      {"XDG_VIDEOS_DIR=\"relative/V\"\n", ""},  // not allowed by the format
      {"XDG_VIDEOS_DIR=$HOME/V\n", ""},         // unquoted
      {"XDG_VIDEOS_DIR=\"$HOMEX/V\"\n", ""},
      {"XDG_VIDEOS_DIRX=\"$HOME/V\"\n", ""},
      {"#XDG_VIDEOS_DIR=\"$HOME/V\"\n", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(UserDirectoryFromFile(c.Content, "VIDEOS", "/home/u"), c.Expected) << c.Content;
}

TEST(UserDirs, TheMessagesAreChineseWhenTheFirstLocaleSetSaysSo) {
  TEnvironment env;
  const struct {
    std::optional<std::string> All, Messages, Lang;
    bool Chinese;
  } cases[] = {
      {std::nullopt, std::nullopt, "zh_CN.UTF-8", true},
      {std::nullopt, std::nullopt, "zh_TW.UTF-8", true},
      {std::nullopt, std::nullopt, "zh", true},
      {std::nullopt, "zh_CN.UTF-8", "en_US.UTF-8", true},
      {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", false},
      {"", std::nullopt, "zh_CN.UTF-8", true},  // an empty variable counts as unset
      {std::nullopt, std::nullopt, "en_GB.UTF-8", false},
      {std::nullopt, std::nullopt, "C.UTF-8", false},
      {std::nullopt, std::nullopt, "zu_ZA.UTF-8", false},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  // Each case sets or removes all three variables, so nothing carries over from the case before or
  // from the shell that runs the tests.
  for (const auto &c : cases) {
    env.Set("LC_ALL", c.All);
    env.Set("LC_MESSAGES", c.Messages);
    env.Set("LANG", c.Lang);
    EXPECT_EQ(ChineseMessageLocale(), c.Chinese)
        << c.All.value_or("-") << " " << c.Messages.value_or("-") << " " << c.Lang.value_or("-");
  }
}

TEST(UserDirs, EnvironmentThenFileThenHome) {
  test::TTempDir home;
  TEnvironment env;
  env.Set("HOME", home.Path());
  // These would take part in the lookup if the desktop session had set them, so they are removed
  // before the first check.
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("XDG_VIDEOS_DIR", std::nullopt);
  env.Set("XDG_PICTURES_DIR", std::nullopt);
  // The snapshot folder's name follows the language of the messages.
  env.Set("LC_ALL", "zh_CN.UTF-8");

  // No file: the desktop's own tool answers $HOME, so an unconfigured desktop keeps today's folders.
  EXPECT_EQ(UserDirectory("VIDEOS"), home.Path());
  EXPECT_EQ(DefaultOutputFolder(), home.Path() + "/videoconverter");
  EXPECT_EQ(DefaultSnapshotFolder(), home.Path() + "/视频转换");

  std::filesystem::create_directories(home.File(".config"));
  std::ofstream(home.File(".config/user-dirs.dirs"))
      << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(DefaultOutputFolder(), home.Path() + "/Filme/videoconverter");
  EXPECT_EQ(DefaultSnapshotFolder(), home.Path() + "/Bilder/视频转换");
  // Only the language changes here: the parent folder stays Bilder and the last part of the path
  // switches.
  env.Set("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(DefaultSnapshotFolder(), home.Path() + "/Bilder/Marvo snapshots");
  // The fallback for folders that cannot be made stays where it always was.
  EXPECT_EQ(FallbackFolder(), home.Path() + "/videoconverter");

  // XDG_CONFIG_HOME moves the file; a relative one is ignored.
  std::filesystem::create_directories(home.File("cfg"));
  std::ofstream(home.File("cfg/user-dirs.dirs")) << "XDG_VIDEOS_DIR=\"$HOME/Movies\"\n";
  env.Set("XDG_CONFIG_HOME", home.File("cfg"));
  EXPECT_EQ(UserDirectory("VIDEOS"), home.Path() + "/Movies");
  // The file in cfg has no pictures line, so the answer is the home folder and not Bilder from the
  // file in .config.
  EXPECT_EQ(UserDirectory("PICTURES"), home.Path());
  // Removed so that the folder checked next follows from XDG_CONFIG_HOME alone.
  env.Set("MARVO_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(ConfigFolder(), home.File("cfg/marvovideoconverter/"));
  env.Set("XDG_CONFIG_HOME", "cfg");
  EXPECT_EQ(UserDirectory("VIDEOS"), home.Path() + "/Filme");
  EXPECT_EQ(ConfigFolder(), home.File(".config/marvovideoconverter/"));

  // The environment variable names the folder outright.
  env.Set("XDG_VIDEOS_DIR", "/srv/videos/");
  // The file in .config still says Filme, so this shows the variable winning over it, with its
  // trailing slash dropped.
  EXPECT_EQ(DefaultOutputFolder(), "/srv/videos/videoconverter");
}

namespace {

TEST(Paths, AFolderThatCouldBeMadeIsTriedAndNothingIsLeft) {
  test::TTempDir root;
  EXPECT_TRUE(FolderCouldBeMade(root.Path()));
  // Three levels are missing here, and the next check sees that not even the topmost one remains.
  EXPECT_TRUE(FolderCouldBeMade(root.File("a/b/c/")));
  EXPECT_FALSE(std::filesystem::exists(root.File("a")));
  // This folder is there before the probe and is empty, so clearing up must stop at what the probe
  // itself made.
  std::filesystem::create_directories(root.File("kept"));
  EXPECT_TRUE(FolderCouldBeMade(root.File("kept/new")));
  EXPECT_TRUE(std::filesystem::exists(root.File("kept")));
  EXPECT_FALSE(std::filesystem::exists(root.File("kept/new")));
  // Under a file, or where nobody may make folders.
  std::ofstream(root.File("file")) << "x";
  EXPECT_FALSE(FolderCouldBeMade(root.File("file/sub")));
  EXPECT_FALSE(FolderCouldBeMade("/proc/no/such/folder"));
  EXPECT_FALSE(FolderCouldBeMade(""));
}

}  // namespace
