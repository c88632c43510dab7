/*
 * Checks which watch choices are accepted or refused, how folder names are brought to one
 * comparable form, and how the last choice is stored in the settings file. The folder tests use
 * real folders and a symbolic link, because the same folder can be reached under several names.
 */
#include "app/WatchChoice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace marvo {
namespace {

TEST(WatchChoice, AWatchStartsOnlyOnAFolderWhoseOriginalsCanGoSomewhereElse) {
  test::TTempDir root;
  mkdir(root.File("in").c_str(), 0755);
  ASSERT_EQ(symlink(root.File("in").c_str(), root.File("link").c_str()), 0);
  const std::string file = root.File("clip.mkv");
  // A file that exists but is not a folder, to show that existence alone is not enough for the
  // watched folder.
  test::RunCommand("touch " + test::ShellQuote(file));
  const struct {
    TWatchChoice Choice;
    TWatchRefusal Refusal;
  } cases[] = {
      {{root.File("in"), false, false, ""}, TWatchRefusal::None},
      {{root.File("in") + "/", true, true, root.File("done")}, TWatchRefusal::None},  // made when first needed
      {{"", false, false, ""}, TWatchRefusal::NoFolder},
      {{root.File("gone"), false, false, ""}, TWatchRefusal::NoFolder},
      {{file, false, false, ""}, TWatchRefusal::NoFolder},
      {{root.File("in"), false, true, "  "}, TWatchRefusal::NoDoneFolder},
      {{root.File("in"), false, true, root.File("in") + "/"}, TWatchRefusal::DoneIsWatched},
      {{root.File("in"), false, true, root.File("link")}, TWatchRefusal::DoneIsWatched},
      {{root.File("in"), false, false, root.File("in")}, TWatchRefusal::None},  // not moving: no matter
  };
  // The done folder matters only when originals are moved. It may be missing, but a blank name is
  // refused, and so is the watched folder itself, also when written with a trailing slash or
  // reached through the link.
  for (const auto &c : cases)
    EXPECT_EQ(CheckWatchChoice(c.Choice), c.Refusal) << c.Choice.Folder << " -> " << c.Choice.DoneFolder;

  // The names a watch compares its folders by.
  const std::string in = WatchFolderName(root.File("in"));
  EXPECT_EQ(WatchFolderName(root.File("link") + "/"), in);
  EXPECT_EQ(WatchFolderName(root.File("in/../in/./")), in);
  // Only the part that exists can be resolved: the link becomes the real folder, and the missing
  // "not/yet" is appended without its last slash.
  EXPECT_EQ(WatchFolderName(root.File("link/not/yet/")), in + "/not/yet");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The expected value goes through the same function, so the check holds wherever the test is
  // started from.
  EXPECT_EQ(WatchFolderName("relative/x/"), WatchFolderName(cwd) + "/relative/x");
}

TEST(WatchChoice, TheLastChoiceIsKeptInTheSettings) {
  test::TTempDir root;
  TIniFile settings(root.File("marvovideoconverter.ini"));
  // An unrelated key in the same file, read again below to show that storing a choice leaves other
  // settings alone.
  settings.WriteString("settings", "OutPutDir", "/videos");
  EXPECT_EQ(StoredWatchChoice(settings.Load()).Folder, "");
  StoreWatchChoice(settings, {"/home/u/in box", true, true, "/home/u/done"});
  const TWatchChoice back = StoredWatchChoice(settings.Load());
  EXPECT_EQ(back.Folder, "/home/u/in box");
  EXPECT_TRUE(back.Recursive);
  EXPECT_TRUE(back.MoveOriginals);
  EXPECT_EQ(back.DoneFolder, "/home/u/done");
  EXPECT_EQ(settings.ReadString("settings", "OutPutDir", ""), "/videos");
  // A folder name the file cannot hold is refused whole: nothing half-written.
  EXPECT_THROW(StoreWatchChoice(settings, {"/a\nb", false, false, ""}), EIniFileException);
  EXPECT_EQ(StoredWatchChoice(settings.Load()).Folder, "/home/u/in box");
}

}  // namespace
}  // namespace marvo
