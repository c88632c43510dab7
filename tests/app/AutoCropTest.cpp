#include "app/AutoCrop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "medialib/LibraryLoader.h"
#include "support/BarredClips.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace marvo {
void PrintTo(const TMargins &margins, std::ostream *out) {
  *out << "top " << margins.Top << ", bottom " << margins.Bottom << ", left " << margins.Left << ", right "
       << margins.Right;
}
}  // namespace marvo

namespace {

class AutoCropTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError(); }
};

}  // namespace

// Films as users have them: a 2.39:1 film letterboxed in 640x360 (268 rows of picture), a 4:3
// programme pillarboxed in 16:9, a film without bars, the letterboxed film as a phone stores it
// turned (the crop is of the upright picture), a still picture with bars of odd sizes. Each film
// has a dark scene (a small light in the middle of black), a white scene and a fade to black among
// the samples: the bars come out exact all the same.
TEST_F(AutoCropTest, FindsTheBarsOfFilmsExactly) {
  const std::string letterboxed = test::BarredClip(640, 360, 640, 268);
  const std::string turned = test::Fixture(
      "barred_letterbox_rotate90.mp4", "-i " + test::ShellQuote(letterboxed) + " -c copy -metadata:s:v:0 rotate=90");
  const std::string still = test::Fixture(
      "barred_still.png", "-f lavfi -i testsrc2=size=200x100 -vf format=rgb24,pad=200:151:0:24:black -frames:v 1");
  struct TCase {
    const char *Name;
    std::string File;
    TMargins Crop;
    int Width;
    int Height;
  };
  for (const TCase &c : {
           TCase{"letterbox", letterboxed, {.Top = 46, .Bottom = 46, .Left = 0, .Right = 0}, 640, 360},
           TCase{"pillarbox",
                 test::BarredClip(640, 360, 480, 360),
                 {.Top = 0, .Bottom = 0, .Left = 80, .Right = 80},
                 640,
                 360},
           TCase{"no bars", test::BarredClip(640, 360, 640, 360), {}, 640, 360},
           TCase{"turned", turned, {.Top = 0, .Bottom = 0, .Left = 46, .Right = 46}, 360, 640},
           // 24 rows above, 27 below: the odd bar is cut to 26, keeping a black row rather than losing one of picture.
           TCase{"still", still, {.Top = 24, .Bottom = 26, .Left = 0, .Right = 0}, 200, 151},
       }) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.File.empty());
    const TAutoCrop crop = FindAutoCrop(c.File);
    ASSERT_TRUE(crop.Ok) << crop.Error;
    EXPECT_FALSE(crop.Cancelled);
    EXPECT_EQ(crop.Margins, c.Crop);
    EXPECT_EQ(crop.Width, c.Width);
    EXPECT_EQ(crop.Height, c.Height);
    if (std::string(c.Name) != "still") {
      // The black pictures at the end of the fade were sampled, and left out.
      EXPECT_LT(crop.Samples, AutoCropSamples);
      EXPECT_GE(crop.Samples, AutoCropSamples - 3);
    }
  }
}

// Per edge the narrowest bar over the samples, each made even downward; nothing seen, no crop.
TEST(AutoCropOfBars, NarrowestBarsMadeEvenDownward) {
  EXPECT_EQ(AutoCropOfBars(
                {{.Top = 47, .Bottom = 45, .Left = 3, .Right = 0}, {.Top = 50, .Bottom = 46, .Left = 5, .Right = 1}}),
            (TMargins{.Top = 46, .Bottom = 44, .Left = 2, .Right = 0}));
  EXPECT_EQ(AutoCropOfBars({}), TMargins{});
}

// Files that cannot be searched say why; a named pipe is never opened (it would wait for a
// writer for ever); a search asked to stop stops.
TEST_F(AutoCropTest, FilesThatCannotBeSearched) {
  test::TTempDir temp;
  EXPECT_EQ(FindAutoCrop(temp.File("gone.mkv")).Error, "no such file");
  EXPECT_EQ(FindAutoCrop(temp.Path()).Error, "not a regular file");
  ASSERT_EQ(mkfifo(temp.File("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FindAutoCrop(temp.File("pipe")).Error, "not a regular file");

  const std::string song = test::Fixture("autocrop_song.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame");
  const TAutoCrop sound = FindAutoCrop(song);
  EXPECT_FALSE(sound.Ok);
  EXPECT_EQ(sound.Error, "no video stream");

  const std::atomic<bool> stop{true};
  const TAutoCrop stopped = FindAutoCrop(test::BarredClip(640, 360, 640, 268), &stop);
  EXPECT_FALSE(stopped.Ok);
  EXPECT_TRUE(stopped.Cancelled);
}
