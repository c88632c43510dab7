#include <gtest/gtest.h>

#include "app/LevelLimits.h"
#include "app/X265Params.h"

using namespace marvo;

TEST(LevelLimits, TheLowestLevelThatHoldsThePictureAndItsRate) {
  const struct {
    int Width, Height;
    double Fps;
    int H264, Hevc;
  } cases[] = {
      {320, 240, 25, 30, 30},    // small pictures still get level 3.0, which every player decodes
      {1280, 720, 30, 31, 31},   //
      {1280, 720, 60, 32, 40},   //
      {1920, 1080, 30, 40, 40},  // what x264 signals for 1080p30 at constant quality
      {1920, 1080, 60, 42, 41},  //
      {1080, 1920, 30, 40, 40},  // a phone's portrait clip: the same picture area
      {3840, 2160, 30, 51, 50},  //
      {3840, 2160, 60, 52, 51},  //
      {1920, 1080, 0, 40, 40},   // an unknown rate counts as 30
      {8192, 4320, 120, 0, 62},  // beyond H.264's highest level
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << "@" << c.Fps);
    EXPECT_EQ(H264LevelFor(c.Width, c.Height, c.Fps).Idc, c.H264);
    EXPECT_EQ(HevcLevelFor(c.Width, c.Height, c.Fps).Idc, c.Hevc);
  }
  // High profile: 1.25 times the base rate and buffer.
  EXPECT_EQ(H264LevelFor(1920, 1080, 30).MaxBitRate, 25000000);
  EXPECT_EQ(H264LevelFor(1920, 1080, 30).MaxBuffer, 31250000);
  EXPECT_EQ(HevcLevelFor(1920, 1080, 30).MaxBitRate, 12000000);
}

TEST(LevelLimits, EncoderLinesShareTheX265ParameterOption) {
  std::string lines = "crf=22\npreset=medium";
  AddLevelLimits(lines, "libx264", 1920, 1080, 30);
  EXPECT_EQ(lines, "crf=22\npreset=medium\nlevel=40\nmaxrate=25000000\nbufsize=31250000");

  lines = "crf=25\nx265-params=log-level=error\nmovflags=+faststart";
  AddLevelLimits(lines, "libx265", 1920, 1080, 30);
  EXPECT_EQ(lines,
            "crf=25\nx265-params=log-level=error:level-idc=40:vbv-maxrate=12000:vbv-bufsize=12000\n"
            "movflags=+faststart");
  AddX265Params(lines, "max-cll=1000,400");
  EXPECT_EQ(lines,
            "crf=25\nx265-params=log-level=error:level-idc=40:vbv-maxrate=12000:vbv-bufsize=12000:max-cll=1000,400\n"
            "movflags=+faststart");

  lines = "crf=25";
  AddX265Params(lines, "max-cll=1000,400");
  EXPECT_EQ(lines, "crf=25\nx265-params=max-cll=1000,400");

  // Encoders without these levels get nothing.
  lines = "crf=32";
  AddLevelLimits(lines, "libvpx-vp9", 1920, 1080, 30);
  EXPECT_EQ(lines, "crf=32");
}
