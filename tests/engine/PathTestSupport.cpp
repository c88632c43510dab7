/*
 * Builds the coloured test clip, compares one pixel of a decoded picture with an expected colour,
 * and counts a file's pictures through the probe.
 */
#include "PathTestSupport.h"

#include <cstdlib>

namespace marvo::test {

// The boxes are drawn over a white base, so the undrawn bottom-right quarter supplies the white.
std::string QuadrantsMkv() {
  return Fixture("vp_quadrants.mkv",
                 "-f lavfi -i color=c=white:s=160x120:r=10:d=1,"
                 "drawbox=x=0:y=0:w=80:h=60:c=red:t=fill,drawbox=x=80:y=0:w=80:h=60:c=lime:t=fill,"
                 "drawbox=x=0:y=60:w=80:h=60:c=blue:t=fill -c:v ffv1 -pix_fmt yuv420p");
}

::testing::AssertionResult ColourNear(const std::vector<unsigned char> &bgr, int width, const TSpot &spot,
                                      int tolerance) {
  // Rows are packed without padding, three bytes a pixel in B, G, R order: spot (10, 2) at width
  // 160 starts at byte (2 * 160 + 10) * 3 = 990.
  const size_t at = (static_cast<size_t>(spot.Y) * width + spot.X) * 3;
  if (at + 2 >= bgr.size()) return ::testing::AssertionFailure() << "spot outside the picture";
  const int rgb[3] = {bgr[at + 2], bgr[at + 1], bgr[at]};
  const int want[3] = {static_cast<int>(spot.Rgb >> 16) & 255, static_cast<int>(spot.Rgb >> 8) & 255,
                       static_cast<int>(spot.Rgb) & 255};
  for (int i = 0; i < 3; ++i)
    if (std::abs(rgb[i] - want[i]) > tolerance)
      return ::testing::AssertionFailure() << "at (" << spot.X << "," << spot.Y << ") got " << rgb[0] << "," << rgb[1]
                                           << "," << rgb[2] << " want " << want[0] << "," << want[1] << "," << want[2];
  return ::testing::AssertionSuccess();
}

// Gives -1 when there is no video stream or the probe reports no count for it, which keeps both
// apart from a count of 0.
int VideoFrameCount(const std::string &path) {
  const TProbeResult probe = Probe(path, true);
  const auto *video = probe.Stream("video");
  return video && video->count("nb_read_frames") ? std::atoi(video->at("nb_read_frames").c_str()) : -1;
}

}  // namespace marvo::test
