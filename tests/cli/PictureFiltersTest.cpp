#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// A grey picture with a white 40x40 marker in its top left corner.
std::string MarkerClip() {
  return Fixture("filters_marker.mkv",
                 "-f lavfi -i color=c=gray:size=320x240:rate=25:duration=1 "
                 "-vf drawbox=x=0:y=0:w=40:h=40:color=white:t=fill -c:v ffv1");
}

// Colours everywhere.
std::string ColourClip() {
  return Fixture("filters_colour.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v ffv1");
}

// A flat grey picture under grain, as a film shot in low light.
std::string GrainClip() {
  return Fixture("filters_grain12.mkv",
                 "-f lavfi -i color=c=gray:size=320x240:rate=25:duration=1 -vf noise=alls=12:allf=t+u -c:v ffv1");
}

// A soft picture, as one scaled up from a small source.
std::string SoftClip() {
  return Fixture("filters_soft.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -vf gblur=sigma=2.5 -c:v ffv1");
}

// Interlaced pictures (two fields of different moments woven into each) in a file that does not say so.
std::string CombedClip() {
  return Fixture("filters_combed_50i.mkv",
                 "-f lavfi -i \"testsrc2=size=320x240:rate=100:duration=2,tinterlace=interleave_top\" -c:v ffv1");
}

// A picture compressed until its 8x8 blocks show, as an old small download.
std::string BlockyClip() {
  return Fixture("filters_blocky.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v mpeg2video -qscale:v 31 -qmin 31");
}

struct TFrame {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Bgr;
  int At(int x, int y, int channel) const { return Bgr[(static_cast<size_t>(y) * Width + x) * 3 + channel]; }
  double Brightness(int x, int y) const { return (At(x, y, 0) + At(x, y, 1) + At(x, y, 2)) / 3.0; }
};

class PictureFiltersTest : public ::testing::Test {
 protected:
  // The source converted losslessly with `options`, and its picture half a second in.
  TFrame Converted(const std::string &source, const std::string &options) {
    const std::string out = FOut.File("out_" + std::to_string(++FRuns));
    const TConvResult r =
        FConv.Run("-p raw --ext mkv --engine vcodec=ffv1 --engine an=1 " + options + " -o " + Q(out) + " " + Q(source));
    EXPECT_EQ(r.Status, 0) << r.Err;
    TFrame frame;
    std::string name = source.substr(source.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    frame.Bgr = DecodeFrameBgr(out + "/" + name + "_(new).mkv", 0.5, frame.Width, frame.Height);
    return frame;
  }

  TMarvoConv FConv;
  TTempDir FOut;
  int FRuns = 0;
};

double BrightnessSpread(const TFrame &frame) {
  double sum = 0, squares = 0;
  const double count = static_cast<double>(frame.Width) * frame.Height;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x) {
      const double v = frame.Brightness(x, y);
      sum += v;
      squares += v * v;
    }
  return std::sqrt(squares / count - (sum / count) * (sum / count));
}

// How much neighbouring pixels differ, squared: the same rise over fewer pixels (a steeper edge)
// gives more.
double EdgeEnergy(const TFrame &frame) {
  double sum = 0;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 1; x < frame.Width; ++x) {
      const double step = frame.Brightness(x, y) - frame.Brightness(x - 1, y);
      sum += step * step;
    }
  return sum / (static_cast<double>(frame.Width) * frame.Height);
}

// How much each row differs from the middle of the rows above and below it: the teeth that two
// fields of different moments woven into one picture show at every moving edge.
double Combing(const TFrame &frame) {
  double sum = 0;
  for (int y = 1; y + 1 < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x)
      sum += std::abs(2 * frame.Brightness(x, y) - frame.Brightness(x, y - 1) - frame.Brightness(x, y + 1));
  return sum / (static_cast<double>(frame.Width) * (frame.Height - 2));
}

// How much steeper the steps between neighbouring pixels are across the edges of the 8x8 blocks
// than inside them.
double Blockiness(const TFrame &frame) {
  double across = 0, inside = 0;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 1; x < frame.Width; ++x) {
      const double step = std::abs(frame.Brightness(x, y) - frame.Brightness(x - 1, y));
      (x % 8 == 0 ? across : inside) += step;
    }
  const int edges = (frame.Width - 1) / 8;
  return (across / edges - inside / (frame.Width - 1 - edges)) / frame.Height;
}

// The largest difference between the three colours of any pixel.
int LargestColourSpread(const TFrame &frame) {
  int largest = 0;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x) {
      const int b = frame.At(x, y, 0), g = frame.At(x, y, 1), r = frame.At(x, y, 2);
      largest = std::max(largest, std::max({b, g, r}) - std::min({b, g, r}));
    }
  return largest;
}

}  // namespace

// The marker of the top left corner moves to the corner each flip puts it in.
TEST_F(PictureFiltersTest, FlipMovesTheMarker) {
  struct TCase {
    const char *Flip;
    bool Right;
    bool Bottom;
  };
  for (const TCase &c :
       {TCase{"off", false, false}, TCase{"h", true, false}, TCase{"v", false, true}, TCase{"both", true, true}}) {
    SCOPED_TRACE(c.Flip);
    const TFrame frame = Converted(MarkerClip(), std::string("--flip ") + c.Flip);
    ASSERT_EQ(frame.Width, 320);
    ASSERT_EQ(frame.Height, 240);
    const int x = c.Right ? 300 : 20, y = c.Bottom ? 220 : 20;
    EXPECT_GT(frame.Brightness(x, y), 230);
    // The other corners keep the grey.
    EXPECT_LT(frame.Brightness(c.Right ? 20 : 300, y), 160);
    EXPECT_LT(frame.Brightness(x, c.Bottom ? 20 : 220), 160);
  }
}

TEST_F(PictureFiltersTest, GrayscaleLeavesNoColour) {
  EXPECT_GT(LargestColourSpread(Converted(ColourClip(), "")), 100);
  // The colour planes are flat: a pixel's three colours differ by no more than rounding.
  EXPECT_LE(LargestColourSpread(Converted(ColourClip(), "--grayscale")), 4);
}

// Each stronger denoise leaves less grain; nlmeans takes it down too.
TEST_F(PictureFiltersTest, DenoiseLowersTheGrain) {
  const double none = BrightnessSpread(Converted(GrainClip(), ""));
  const double light = BrightnessSpread(Converted(GrainClip(), "--denoise light"));
  const double strong = BrightnessSpread(Converted(GrainClip(), "--denoise strong"));
  const double nlmeans = BrightnessSpread(Converted(GrainClip(), "--denoise nlmeans"));
  EXPECT_GT(none, 3.0);
  EXPECT_LT(light, none * 0.95);
  EXPECT_LT(strong, light * 0.9);
  EXPECT_LT(nlmeans, none * 0.9);
}

TEST_F(PictureFiltersTest, SharpenSteepensTheEdges) {
  const double none = EdgeEnergy(Converted(SoftClip(), ""));
  const double light = EdgeEnergy(Converted(SoftClip(), "--sharpen light"));
  const double strong = EdgeEnergy(Converted(SoftClip(), "--sharpen strong"));
  EXPECT_GT(light, none * 1.05);
  EXPECT_GT(strong, light * 1.05);
}

// Every deinterlacer takes the combing out of a source that does not say it is interlaced; "auto"
// finds it by looking at the fields.
TEST_F(PictureFiltersTest, DeinterlaceLeavesNoCombing) {
  const double combed = Combing(Converted(CombedClip(), ""));
  for (const char *mode : {"auto", "bwdif", "yadif"}) {
    SCOPED_TRACE(mode);
    // Measured on this picture: 4.1 woven, 3.2 after yadif, less after bwdif.
    EXPECT_LT(Combing(Converted(CombedClip(), std::string("--deinterlace ") + mode)), combed * 0.85);
  }
  EXPECT_NEAR(Combing(Converted(CombedClip(), "--deinterlace off")), combed, 0.01);
}

TEST_F(PictureFiltersTest, DeblockSmoothsTheBlockEdges) {
  const double blocky = Blockiness(Converted(BlockyClip(), ""));
  EXPECT_GT(blocky, 0);
  // Measured: 6.0 before, 3.5 after.
  EXPECT_LT(Blockiness(Converted(BlockyClip(), "--deblock")), blocky * 0.75);
}

// Values the options do not take are refused before anything is converted.
TEST_F(PictureFiltersTest, BadValuesAreRefused) {
  for (const char *args : {"--denoise loud", "--flip sideways", "--sharpen 3", "--deinterlace always"}) {
    SCOPED_TRACE(args);
    const TConvResult r = FConv.Run(std::string(args) + " -o " + Q(FOut.Path()) + " " + Q(MarkerClip()));
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("use one of"), std::string::npos) << r.Err;
  }
}
