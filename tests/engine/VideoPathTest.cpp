// The video output path through whole conversions: crop, scale and pad geometry with the pad
// colour, frame-rate synchronisation (duplicates, drops, variable rate), the frame limit and the
// video filter graph.

#include <cstdlib>
#include <functional>

#include "PathTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// 160x120, 10 fps, 3 s with the pictures of 1.0, 1.1 and 1.2 s left out (time stamps kept): 27
// pictures and one gap of four picture periods.
std::string GapMkv() {
  return Fixture("vp_gap.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=3 -vf \"select=not(between(n\\,10\\,12))\" "
                 "-vsync passthrough -c:v mpeg4 -q:v 3");
}

class VideoPathTest : public TranscodeTest {};

}  // namespace

TEST_F(VideoPathTest, CropScaleAndPadPlaceThePictureAndPaintTheBorder) {
  struct TCase {
    const char *Name;
    TOptionList Options;  // after the input is open, before the output
    int Width;
    int Height;
    std::vector<TSpot> Spots;
  };
  const std::vector<TCase> cases = {
      {"crop",
       {{"croptop", "20"}, {"cropbottom", "40"}, {"cropleft", "40"}, {"cropright", "20"}},
       100,
       60,
       {{20, 20, Red}, {70, 20, Lime}, {20, 50, Blue}, {70, 50, White}}},
      {"scale", {{"s", "80x60"}}, 80, 60, {{20, 15, Red}, {60, 15, Lime}, {20, 45, Blue}, {60, 45, White}}},
      {"crop then scale", {{"cropleft", "80"}, {"s", "40x60"}}, 40, 60, {{20, 12, Lime}, {20, 48, White}}},
      // Pad without scaling: the decoded picture is copied into the middle.
      {"pad",
       {{"padtop", "20"}, {"padbottom", "20"}, {"padleft", "30"}, {"padright", "10"}, {"padcolor", "16711935"}},
       200,
       160,
       {{5, 5, Magenta}, {195, 155, Magenta}, {10, 80, Magenta}, {195, 80, Magenta}, {50, 40, Red}, {150, 100, White}}},
      // Scale with pad: the scaler writes into the interior, only the border is painted.
      {"scale and pad",
       {{"s", "80x60"}, {"padtop", "10"}, {"padbottom", "10"}, {"padleft", "10"}, {"padright", "10"}},
       100,
       80,
       {{4, 40, Black}, {95, 40, Black}, {50, 4, Black}, {50, 76, Black}, {30, 25, Red}, {70, 55, White}}},
      // Another pixel format at the same size goes through the scaler into the padded picture.
      {"pad in 4:4:4",
       {{"pix_fmt", "yuv444p"}, {"padtop", "8"}, {"padleft", "8"}, {"padcolor", "16711935"}},
       168,
       128,
       {{3, 60, Magenta}, {80, 3, Magenta}, {28, 28, Red}, {148, 108, White}}},
      // An RGB encoder format gets the pad colour converted to RGB.
      {"pad in RGB",
       {{"pix_fmt", "bgr0"}, {"padbottom", "10"}, {"padright", "10"}, {"padcolor", "16711935"}},
       170,
       130,
       {{165, 60, Magenta}, {80, 125, Magenta}, {20, 20, Red}, {140, 100, White}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(QuadrantsMkv());
    Apply({{"an", "1"}});
    for (const auto &[name, value] : c.Options) Engine->DispatchOption(name, value);
    const std::string output = Output("geometry.mkv", {{"vcodec", "ffv1"}});
    ASSERT_EQ(Run(), "");
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> bgr = DecodeFrameBgr(output, 0.5, width, height);
    ASSERT_EQ(width, c.Width);
    ASSERT_EQ(height, c.Height);
    ASSERT_EQ(bgr.size(), static_cast<size_t>(width) * height * 3);
    for (const TSpot &spot : c.Spots) EXPECT_TRUE(ColourNear(bgr, width, spot));
    EXPECT_EQ(VideoFrameCount(output), 10);
  }
}

TEST_F(VideoPathTest, SynchronisationDuplicatesDropsOrFollowsTheInputClock) {
  struct TCase {
    const char *Name;
    std::function<std::string()> Source;
    const char *Output;
    TOptionList Options;
    int Frames;
    int Dups;
    int Drops;
  };
  const std::vector<TCase> cases = {
      // Constant rate: the gap of four periods shows the picture on screen during it, emitted four
      // times; the next picture comes at its own time.
      {"constant rate fills the gap", GapMkv, "cfr.mkv", {{"vsync", "1"}}, 29, 3, 0},
      // Variable rate: the gap moves the output clock instead.
      {"variable rate keeps the gap", GapMkv, "vfr.mkv", {{"vsync", "2"}}, 27, 0, 0},
      {"automatic on a variable-rate format", GapMkv, "auto.mkv", {}, 27, 0, 0},
      {"automatic on a constant-rate format", GapMkv, "auto.avi", {}, 29, 3, 0},
      {"no synchronisation", GapMkv, "nosync.mkv", {{"vsync", "0"}}, 27, 0, 0},
      // 25 pictures a second into 10: the pictures more than 1.1 periods early are dropped.
      {"faster input is thinned out", H264AacMkv, "thin.mkv", {{"vsync", "1"}, {"r", "10"}}, 20, 0, 30},
      // The frame limit is kept even when duplicates are due.
      {"frame limit", GapMkv, "limit.mkv", {{"vsync", "1"}, {"vframes", "11"}}, 11, 3, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(c.Source());
    Apply({{"an", "1"}, {"v", "3"}});
    for (const auto &[name, value] : c.Options) Engine->DispatchOption(name, value);
    const std::string output = Output(c.Output, {{"vcodec", "mpeg4"}});
    ASSERT_EQ(Run(), "");
    EXPECT_NEAR(VideoFrameCount(output), c.Frames, 1);
    EXPECT_EQ(Engine->DupFrames, c.Dups);
    EXPECT_NEAR(Engine->DropFrames, c.Drops, 1);
    EXPECT_EQ(EngineLogCount("*** 3 dup!"), c.Dups == 3 ? 1 : 0);
    EXPECT_EQ(EngineLogCount("*** drop!"), Engine->DropFrames);
  }
}

// A raw H.264 stream carries no time stamps at all: its pictures are timed by the frame rate from
// where the stream starts, however many pictures late the decoder hands them back.
TEST_F(VideoPathTest, AStreamWithoutTimeStampsKeepsItsLengthAtAnyDecoderDelay) {
  const std::string source =
      Fixture("vp_raw_bframes.h264",
              "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -preset medium -f h264");
  for (const bool pipelined : {true, false}) {
    for (const char *threads : {"1", "8"}) {
      SCOPED_TRACE(std::string("threads ") + threads + (pipelined ? "" : ", one thread"));
      Restart();
      Engine->Pipelined = pipelined;
      Input(source, {{"threads", threads}});
      const std::string output = Output("raw.avi", {{"vcodec", "mpeg4"}, {"r", "25"}});
      ASSERT_EQ(Run(), "");
      EXPECT_EQ(VideoFrameCount(output), 50);
      EXPECT_EQ(Engine->DupFrames, 0);
    }
  }
}

TEST_F(VideoPathTest, VariableRateOutputKeepsTheInputTimesAcrossTheGap) {
  Input(GapMkv());
  const std::string output = Output("times.mkv", {{"an", "1"}, {"vsync", "2"}, {"vcodec", "mpeg4"}});
  ASSERT_EQ(Run(), "");
  // The picture of 1.3 s is still shown at 1.3 s: the one at 1.05 s is the picture of 0.9 s.
  int width = 0;
  int height = 0;
  const std::vector<unsigned char> atGap = DecodeFrameBgr(output, 1.05, width, height);
  const std::vector<unsigned char> before = DecodeFrameBgr(GapMkv(), 0.95, width, height);
  ASSERT_EQ(atGap.size(), before.size());
  ASSERT_FALSE(atGap.empty());
  long difference = 0;
  for (size_t i = 0; i < atGap.size(); ++i) difference += std::abs(atGap[i] - before[i]);
  EXPECT_LT(difference / static_cast<long>(atGap.size()), 8);
  EXPECT_NEAR(Seconds(Probe(output).Format), 3.0, 0.15);
}

TEST_F(VideoPathTest, VideoFiltersRunBetweenDecoderAndEncoder) {
  // A filter chain that flips the picture.
  Input(QuadrantsMkv());
  std::string output = Output("flipped.mkv", {{"an", "1"}, {"vfilters", "hflip"}, {"vcodec", "ffv1"}});
  ASSERT_EQ(Run(), "");
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bgr = DecodeFrameBgr(output, 0.5, width, height);
  ASSERT_EQ(width, 160);
  EXPECT_TRUE(ColourNear(bgr, width, {20, 20, Lime}));
  EXPECT_TRUE(ColourNear(bgr, width, {140, 100, Blue}));
  EXPECT_EQ(VideoFrameCount(output), 10);

  // A chain that resizes decides the encoder's size when no pad is asked.
  Restart();
  Input(QuadrantsMkv());
  output = Output("scaled.mkv", {{"an", "1"}, {"vfilters", "scale=80:40"}, {"vcodec", "ffv1"}});
  ASSERT_EQ(Run(), "");
  bgr = DecodeFrameBgr(output, 0.5, width, height);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 40);
  EXPECT_TRUE(ColourNear(bgr, width, {60, 30, White}));

  // A non-resizing chain with a pad: the filtered picture is copied into the padded one.
  Restart();
  Input(QuadrantsMkv());
  output = Output("padflip.mkv", {{"an", "1"},
                                  {"vfilters", "vflip"},
                                  {"padtop", "10"},
                                  {"padbottom", "10"},
                                  {"padcolor", "16711935"},
                                  {"vcodec", "ffv1"}});
  ASSERT_EQ(Run(), "");
  bgr = DecodeFrameBgr(output, 0.5, width, height);
  ASSERT_EQ(height, 140);
  EXPECT_TRUE(ColourNear(bgr, width, {80, 4, Magenta}));
  EXPECT_TRUE(ColourNear(bgr, width, {20, 30, Blue}));
  EXPECT_TRUE(ColourNear(bgr, width, {140, 110, Lime}));
}

TEST_F(VideoPathTest, FiltersRefuseCropAndResizingWithAPad) {
  struct TCase {
    const char *Name;
    TOptionList BeforeOutput;
    TOptionList AfterOutput;  // given after the output was opened, so only the setup sees them
    const char *Message;
  };
  const std::vector<TCase> cases = {
      {"crop",
       {{"vfilters", "hflip"}},
       {{"croptop", "2"}},
       "Error opening filters: Cannot enable crop options and filters at the same time."},
      {"resizing chain with a pad",
       {{"vfilters", "pad=200:140"}, {"padtop", "10"}},
       {},
       "Error opening filters: Cannot enable pad options and the filters which resize frame at the same time. "
       "(crop, rotate, scale, transpose, etc.)"},
      {"unknown filter", {{"vfilters", "nosuchfilter"}}, {}, "Error opening filters!"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(QuadrantsMkv());
    Apply({{"an", "1"}});
    for (const auto &[name, value] : c.BeforeOutput) Engine->DispatchOption(name, value);
    Output("refused.mkv", {{"vcodec", "ffv1"}});
    for (const auto &[name, value] : c.AfterOutput) Engine->DispatchOption(name, value);
    EXPECT_EQ(Run(), c.Message);
  }
}

TEST_F(VideoPathTest, PicturesOfAnotherSizeMidStreamAreBroughtToTheAnnouncedSize) {
  // 1 s at 320x240 followed by 1 s at 160x120 in one stream.
  const std::string big =
      Fixture("vp_part_big.ts", "-f lavfi -i testsrc2=size=320x240:rate=10:duration=1 -c:v mpeg2video -q:v 3");
  const std::string small = Fixture("vp_part_small.ts",
                                    "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v mpeg2video -q:v 3 "
                                    "-output_ts_offset 1");
  const std::string resized = Fixture("vp_resized.ts", "-i " + ShellQuote("concat:" + big + "|" + small) + " -c copy");
  struct TCase {
    const char *Name;
    TOptionList Options;
    int Width;
    int Height;
  };
  const int inputFrames = VideoFrameCount(resized);
  ASSERT_GE(inputFrames, 18);
  const std::vector<TCase> cases = {
      {"pad", {{"padtop", "20"}, {"padcolor", "16711935"}}, 320, 260},
      {"crop", {{"cropleft", "100"}, {"croptop", "40"}}, 220, 200},
      {"scale", {{"s", "200x150"}}, 200, 150},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(resized);
    Apply({{"an", "1"}});
    for (const auto &[name, value] : c.Options) Engine->DispatchOption(name, value);
    const std::string output = Output("resized.mkv", {{"vcodec", "ffv1"}});
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(VideoFrameCount(output), inputFrames);
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> bgr = DecodeFrameBgr(output, 1.5, width, height);
    EXPECT_EQ(width, c.Width);
    EXPECT_EQ(height, c.Height);
    EXPECT_EQ(bgr.size(), static_cast<size_t>(c.Width) * c.Height * 3);
    if (c.Height == 260) {
      EXPECT_TRUE(ColourNear(bgr, width, {160, 10, Magenta}));
    }
  }
}
