/*
 * Runs the converter with --crop auto over generated clips whose picture size inside the black
 * bars is known, then probes the output for that size. One test converts directly. The other saves
 * a queue first and converts from it in a second run, so the crop has to travel through the queue
 * file. The fixture gives both tests a runner and a temporary folder.
 */
#include <gtest/gtest.h>

#include "MarvoConvRunner.h"
#include "support/BarredClips.h"

using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

class AutoCropRunTest : public ::testing::Test {
 protected:
  TMarvoConv FConv;
  TTempDir FOut;
};

}  // namespace

// A 2.39:1 film in 1920x1080 converts to its 1920x800 picture; the note says what was found.
TEST_F(AutoCropRunTest, AFilmLosesItsBarsAndNothingElse) {
  const std::string film = BarredClip(1920, 1080, 1920, 800, 0.5);
  ASSERT_FALSE(film.empty());
  const TConvResult r =
      FConv.Run("-p raw --ext mkv --engine vcodec=mpeg4 --crop auto -o " + Q(FOut.Path()) + " " + Q(film));
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The margins read top, bottom, left, right: 1080 - 800 = 280 black rows, so 140 above and 140
  // below, and nothing at the sides.
  EXPECT_NE(r.Err.find("note: black bars found: crop 140,140,0,0 leaves 1920x800"), std::string::npos) << r.Err;
  const TProbeResult probe = Probe(FOut.File("barred_1920x800_in_1920x1080_(new).mkv"));
  ASSERT_TRUE(probe.Ok) << r.Out;
  ASSERT_NE(probe.Stream("video"), nullptr);
  EXPECT_EQ(probe.Stream("video")->at("width"), "1920");
  EXPECT_EQ(probe.Stream("video")->at("height"), "800");
}

// A queue holds numbers: what was found when it was saved, each file its own, and a pillarboxed
// programme converted from it comes out as its 4:3 picture.
TEST_F(AutoCropRunTest, ASavedQueueHoldsTheCropsFound) {
  const std::string pillarboxed = BarredClip(640, 360, 480, 360);
  const std::string plain = BarredClip(640, 360, 640, 360);
  const std::string queue = FOut.File("batch.marvoqueue");
  const TConvResult saved = FConv.Run("-p raw --ext mkv --engine vcodec=mpeg4 --crop auto -o " + Q(FOut.File("out")) +
                                      " --save-queue " + Q(queue) + " " + Q(pillarboxed) + " " + Q(plain));
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  // Here the bars stand at the sides: (640 - 480) / 2 = 80 columns on each.
  EXPECT_NE(saved.Err.find("crop 0,0,80,80 leaves 480x360"), std::string::npos) << saved.Err;
  EXPECT_NE(saved.Err.find("note: no black bars found"), std::string::npos) << saved.Err;
  const std::string text = FileText(queue);
  EXPECT_NE(text.find("CropLeft=80"), std::string::npos) << text;
  EXPECT_NE(text.find("CropRight=80"), std::string::npos) << text;
  // A word left in the queue would mean measuring again at conversion time, so only numbers may be
  // stored.
  EXPECT_EQ(text.find("=auto"), std::string::npos) << text;

  // This run gets no --crop, so the sizes below can come only from the queue.
  const TConvResult r = FConv.Run("--queue " + Q(queue));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult cropped = Probe(FOut.File("out/barred_480x360_in_640x360_(new).mkv"));
  ASSERT_TRUE(cropped.Ok) << r.Out;
  EXPECT_EQ(cropped.Stream("video")->at("width"), "480");
  EXPECT_EQ(cropped.Stream("video")->at("height"), "360");
  const TProbeResult whole = Probe(FOut.File("out/barred_640x360_in_640x360_(new).mkv"));
  ASSERT_TRUE(whole.Ok) << r.Out;
  EXPECT_EQ(whole.Stream("video")->at("width"), "640");
  EXPECT_EQ(whole.Stream("video")->at("height"), "360");
}
