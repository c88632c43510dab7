#include "probe/BlackBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "medialib/AvPtr.h"
#include "probe/AVProbe.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace marvo {
void PrintTo(const TBlackBars &bars, std::ostream *out) {
  *out << "top " << bars.Top << ", bottom " << bars.Bottom << ", left " << bars.Left << ", right " << bars.Right;
}
}  // namespace marvo

namespace {

// How bright a pixel of a made picture is, on the scale of an 8-bit picture above its black.
using TLevels = std::function<int(int x, int y)>;

// A picture of `format` whose brightness is `level` above `black`: the luma of YUV and grey
// pictures, the red of RGB pictures (green and blue black), chroma neutral.
TFramePtr MadePicture(AVPixelFormat format, AVColorRange range, int black, int width, int height,
                      const TLevels &level) {
  TFramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->color_range = range;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  // Lines are written by adding bits to what is there.
  for (AVBufferRef *buffer : frame->buf)
    if (buffer) std::fill_n(buffer->data, buffer->size, uint8_t{0});
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  const int shift = desc->comp[0].depth - 8;
  std::vector<uint16_t> line(static_cast<size_t>(width));
  for (int c = 0; c < desc->nb_components; ++c) {
    const bool chroma = !rgb && (c == 1 || c == 2);
    const int rows = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
    const int columns = chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        int value = 0;
        if (chroma)
          value = 128;
        else if (c == 0)
          value = black + level(x, y);
        else if (c == 3)
          value = 255;  // opaque
        line[static_cast<size_t>(x)] = static_cast<uint16_t>(value << shift);
      }
      av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, columns, 2);
    }
  }
  return frame;
}

// A picture in the middle of a frame: rows and columns outside it at `barLevel`.
TLevels Framed(const TBlackBars &bars, int width, int height, int barLevel = 0, int pictureLevel = 180) {
  return [=](int x, int y) {
    const bool inside = y >= bars.Top && y < height - bars.Bottom && x >= bars.Left && x < width - bars.Right;
    return inside ? pictureLevel : barLevel;
  };
}

}  // namespace

// The same bars, odd on every side, found exactly in the pixel formats decoders give: planar and
// semi-planar YUV, deep and packed YUV, grey and RGB (by its brightest component), limited and
// full range.
TEST(BlackBars, FoundExactlyInEveryReadableFormat) {
  struct TCase {
    AVPixelFormat Format;
    AVColorRange Range;
    int Black;  // the black level the picture is made with
  };
  const TBlackBars bars{.Top = 9, .Bottom = 11, .Left = 5, .Right = 7};
  for (const TCase &c :
       {TCase{AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 16}, TCase{AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 0},
        TCase{AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, 0}, TCase{AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, 16},
        TCase{AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_UNSPECIFIED, 16}, TCase{AV_PIX_FMT_YUV422P10BE, AVCOL_RANGE_MPEG, 16},
        TCase{AV_PIX_FMT_YUYV422, AVCOL_RANGE_MPEG, 16}, TCase{AV_PIX_FMT_GRAY8, AVCOL_RANGE_UNSPECIFIED, 0},
        TCase{AV_PIX_FMT_GRAY8, AVCOL_RANGE_MPEG, 16}, TCase{AV_PIX_FMT_RGB24, AVCOL_RANGE_JPEG, 0},
        TCase{AV_PIX_FMT_BGR0, AVCOL_RANGE_JPEG, 0}, TCase{AV_PIX_FMT_GBRP, AVCOL_RANGE_JPEG, 0}}) {
    SCOPED_TRACE(av_get_pix_fmt_name(c.Format) + std::string(c.Range == AVCOL_RANGE_JPEG ? " full" : ""));
    // Bars as bright as black may be are found; a dark grey just brighter is picture (a night sky).
    EXPECT_EQ(FindBlackBars(*MadePicture(c.Format, c.Range, c.Black, 128, 96, Framed(bars, 128, 96, BlackBarLimit))),
              bars);
    EXPECT_EQ(
        FindBlackBars(*MadePicture(c.Format, c.Range, c.Black, 128, 96, Framed(bars, 128, 96, BlackBarLimit + 1))),
        TBlackBars{});
  }
}

// A few stray pixels in a line of a bar are noise.
TEST(BlackBars, StraySpecksInABarAreNoise) {
  const TBlackBars bars{.Top = 8, .Bottom = 8, .Left = 0, .Right = 0};
  const int width = 2 * BlackBarStrayShare;
  // Two bright specks in each row of the top bar are noise; three are picture.
  for (const int specks : {2, 3}) {
    SCOPED_TRACE(specks);
    const TLevels level = [&](int x, int y) {
      if (y < bars.Top) return x < specks ? 255 : 0;
      return y < 64 - bars.Bottom ? 180 : 0;
    };
    const std::optional<TBlackBars> found =
        FindBlackBars(*MadePicture(AV_PIX_FMT_GRAY8, AVCOL_RANGE_JPEG, 0, width, 64, level));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Top, specks == 2 ? bars.Top : 0);
    EXPECT_EQ(found->Bottom, bars.Bottom);
  }
}

// Pictures that tell nothing about the bars give none: black all over, paletted, floating point.
TEST(BlackBars, PicturesThatTellNothing) {
  const TLevels black = [](int, int) { return 10; };
  EXPECT_FALSE(FindBlackBars(*MadePicture(AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 16, 64, 48, black)));
  const TLevels bright = [](int, int) { return 180; };
  EXPECT_FALSE(FindBlackBars(*MadePicture(AV_PIX_FMT_PAL8, AVCOL_RANGE_JPEG, 0, 64, 48, bright)));
  TFramePtr floating(av_frame_alloc());
  floating->format = AV_PIX_FMT_GRAYF32LE;
  floating->width = 64;
  floating->height = 48;
  ASSERT_EQ(av_frame_get_buffer(floating.get(), 0), 0);
  EXPECT_FALSE(FindBlackBars(*floating));

  // Two thin lines far apart on black: the rows between them are picture, but no column holds
  // enough light to tell where a side bar would end, so none is claimed.
  const TLevels lines = [](int, int y) { return y == 0 || y == 299 ? 255 : 0; };
  EXPECT_EQ(FindBlackBars(*MadePicture(AV_PIX_FMT_GRAY8, AVCOL_RANGE_JPEG, 0, 64, 300, lines)), TBlackBars{});
}

TEST(BlackBars, NarrowerBarsTakesTheLeastOfEachEdge) {
  EXPECT_EQ(
      NarrowerBars({.Top = 4, .Bottom = 9, .Left = 0, .Right = 3}, {.Top = 6, .Bottom = 2, .Left = 1, .Right = 3}),
      (TBlackBars{.Top = 4, .Bottom = 2, .Left = 0, .Right = 3}));
}

class UprightPicture : public test::ProbeTest {};

// A phone's portrait clip comes out turned as players show it, in the decoder's pixel format: the
// marker that players show at the top right is there in the luma, and the frame bitmap is left alone.
TEST_F(UprightPicture, ComesTurnedInTheDecodersFormat) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(test::PortraitClip(270))) << probe.LastError();
  const AVFrame *picture = probe.ReadUprightPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 180);
  EXPECT_EQ(picture->height, 320);
  EXPECT_EQ(picture->format, AV_PIX_FMT_YUV420P);
  const auto luma = [&](int x, int y) { return picture->data[0][y * picture->linesize[0] + x]; };
  EXPECT_GT(luma(175, 5), 200);
  EXPECT_LT(luma(5, 5), 160);
  EXPECT_LT(luma(175, 315), 160);
  EXPECT_TRUE(probe.LastFrameBitmap().Empty());

  // Seeked back, the first picture again; at the end of the file, none.
  ASSERT_TRUE(probe.Seek(-1, 0));
  ASSERT_NE(probe.ReadUprightPicture(), nullptr);
  int pictures = 1;
  while (probe.ReadUprightPicture()) ++pictures;
  EXPECT_EQ(pictures, 25);
  probe.Close();
  EXPECT_EQ(probe.ReadUprightPicture(), nullptr);
}
