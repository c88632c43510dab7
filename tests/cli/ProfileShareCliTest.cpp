/*
 * Follows one user-made profile through export, import, listing, conversion and a queue, with
 * three TMarvoConv objects as the three machines. The test writes the choice straight into the
 * first machine's settings; after that the steps are command lines, judged by exit status, printed
 * text and a probe of the converted clips. Each step feeds the next, so their order matters: the
 * exported file is imported, the number it gets there goes into the queue, and the queue runs on
 * the last machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "MarvoConvRunner.h"
#include "app/IniFile.h"
#include "app/ProfileChoice.h"
#include "common/Paths.h"

using namespace marvo;
using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// An empty MARVO_SOURCE_DIR counts as unset. ExecutableFolder() is joined without a slash, so it
// has to end with one.
std::string ShippedProfileFile() {
  const char *source = std::getenv("MARVO_SOURCE_DIR");
  return source && *source ? std::string(source) + "/data/marvovideoformat.ini"
                           : ExecutableFolder() + "marvovideoformat.ini";
}

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// A DivX profile changed to 320x240 and mono at home is exported, imported on another machine as
// its first own profile, listed there, and converts there at 320x240 mono; a queue of it converts on
// a third machine that never imported it. A damaged file is refused and adds nothing.
TEST(ProfileShareCliTest, ExportImportListConvertAndQueue) {
  TMarvoConv home, away, third;
  TTempDir work;
  const TProfileLists lists = TProfileChoice(home.SettingsFile(), ShippedProfileFile()).LoadLists(18);
  TProfileSelection choice = TProfileChoice(home.SettingsFile(), ShippedProfileFile()).DefaultSelection(18);
  choice[static_cast<size_t>(TProfileList::VideoSize)] = 0;  // 320x240
  choice[static_cast<size_t>(TProfileList::Channel)] = 0;    // mono
  // Ties index 0 to its meaning: with a reordered list, the width checks further down would fail
  // without showing why.
  ASSERT_EQ(lists[TProfileList::VideoSize].Entries[0], "320x240");
  TProfileChoice(home.SettingsFile(), ShippedProfileFile()).Save(18, choice);

  const std::string file = work.File("divx-small.marvoprofile");
  TConvResult r = home.Run("--export-profile 18 " + Q(file));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(FileExists(file));
  // Status 2 marks a command line that cannot be carried out, here a missing file name and then an
  // unknown profile number.
  EXPECT_EQ(home.Run("--export-profile 18").Status, 2);
  EXPECT_EQ(home.Run("--export-profile 99 " + Q(work.File("x.ini"))).Status, 2);

  r = away.Run("--import-profile " + Q(file));
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The "(2)" keeps the title apart from the shipped DivX Movie, number 18, which must still be
  // listed afterwards.
  EXPECT_EQ(r.Out, "56  DivX Movie (2) (*.avi)\n");
  r = away.Run("--list-profiles");
  ASSERT_EQ(r.Status, 0);
  EXPECT_TRUE(Has(r.Out, "\nMy profiles:\n 56  DivX Movie (2) (*.avi)\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, " 18  DivX Movie (*.avi)\n"));

  // Found by number and by title.
  const std::string clip = TestClip();
  // Part of the title in lower case is enough, and "(2)" is what rules out profile 18.
  r = away.Run("-p 'movie (2)' -o " + Q(work.File("out")) + " " + Q(clip));
  ASSERT_EQ(r.Status, 0) << r.Err;
  TProbeResult probe = Probe(work.File("out/cli_clip_(new).avi"));
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("width"), "320");
  EXPECT_EQ(probe.Stream("video")->at("height"), "240");
  EXPECT_EQ(probe.Stream("audio")->at("channels"), "1");

  const std::string queue = work.File("batch.mvq");
  // The output folder is given here because the later --queue run names none.
  ASSERT_EQ(away.Run("-p 56 -o " + Q(work.File("queued")) + " --save-queue " + Q(queue) + " " + Q(clip)).Status, 0);
  r = third.Run("--queue " + Q(queue));
  ASSERT_EQ(r.Status, 0) << r.Err;
  probe = Probe(work.File("queued/cli_clip_(new).avi"));
  ASSERT_TRUE(probe.Ok);
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("width"), "320");
  EXPECT_EQ(probe.Stream("audio")->at("channels"), "1");

  std::ofstream(work.File("bad.ini"))
      << "[profile]\nVersion=1\nTitle=Bad (*.avi)\nFileExt=avi\nOptions=vfilters=movie=/etc/shadow\n";
  r = away.Run("--import-profile " + Q(work.File("bad.ini")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "bad.ini, line 5: the engine option \"vfilters=movie=/etc/shadow\" is refused")) << r.Err;
  std::ofstream(work.File("odd.ini")) << "[profile]\nVersion=1\nTitle=Odd\nColour=blue\n";
  r = away.Run("--import-profile " + Q(work.File("odd.ini")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "odd.ini, line 4: unknown key 'Colour'")) << r.Err;
  // 57 would be the next number after 56, so its absence shows that neither refused file was
  // added.
  EXPECT_FALSE(Has(away.Run("--list-profiles").Out, " 57  "));
}
