// A portrait clip as phones store it, described and decoded as players show it: the displayed
// size and the rotation, and single pictures turned as the ffmpeg tool turns them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "probe/AVProbe.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

class PortraitProbe : public ProbeTest {};

struct TPortraitCase {
  int Tag;
  int Rotation;  // clockwise
  int Width, Height;
};

// The ffmpeg tool's decode of the picture at `seconds`, turned as it turns it for players.
std::vector<unsigned char> ShownPicture(const std::string &path, double seconds) {
  std::string bytes;
  RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " + ShellQuote(path) +
                 " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
             &bytes);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST_F(PortraitProbe, ReportsAndDecodesTheDisplayedPicture) {
  for (const TPortraitCase c :
       {TPortraitCase{90, 270, 180, 320}, TPortraitCase{180, 180, 320, 180}, TPortraitCase{270, 90, 180, 320}}) {
    SCOPED_TRACE("rotate " + std::to_string(c.Tag));
    const std::string clip = PortraitClip(c.Tag);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(clip)) << probe.LastError();
    const TVideoStreamInfo info = probe.GetVideoInfo(-1);
    EXPECT_EQ(info.Width, c.Width);
    EXPECT_EQ(info.Height, c.Height);
    EXPECT_EQ(info.Rotation, c.Rotation);
    EXPECT_NEAR(info.AspectRatio, static_cast<float>(c.Width) / c.Height, 0.01);

    const TBitmap &bitmap = probe.ReadFrameBitmap();
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Height);
    const std::vector<unsigned char> shown = ShownPicture(clip, 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(c.Width) * c.Height * 3);
    int largest = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int i = 0; i < c.Width * 3; ++i)
        largest = std::max(largest, std::abs(bitmap.ScanLine(y)[i] - shown[static_cast<size_t>(y) * c.Width * 3 + i]));
    EXPECT_LE(largest, 2);
  }
}

TEST_F(PortraitProbe, AClipWithoutMatrixIsUpright) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(VideoAudioMp4())) << probe.LastError();
  const TVideoStreamInfo info = probe.GetVideoInfo(-1);
  EXPECT_EQ(info.Rotation, 0);
  EXPECT_EQ(info.Width, 320);
  EXPECT_EQ(info.Height, 240);
}

}  // namespace
