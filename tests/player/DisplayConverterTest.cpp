// Converting pictures for the display: deep pictures shown at their own size take a shortcut
// through 8 bits, which must look like the scaler's own conversion of the deep picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "player/DisplayConverter.h"
#include "player/PictureDepth.h"

namespace marvo {
namespace {

// Fills a planar 4:2:0 picture with 16-bit samples; depth must be the bit depth of the format,
// since the ramps run up to its largest value. The allocation is checked with EXPECT because
// ASSERT needs a function that returns void.
TFramePtr DeepPicture(AVPixelFormat format, int width, int height, int depth) {
  TFramePtr picture = MakeFrame();
  picture->format = format;
  picture->width = width;
  picture->height = height;
  EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
  // Smooth ramps in all three planes (different directions), the way real pictures mostly are.
  const int top = (1 << depth) - 1;
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma sizes round up: a 33 x 17 picture has chroma planes of 17 x 9.
    const int w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
    for (int y = 0; y < h; ++y) {
      auto *row = reinterpret_cast<uint16_t *>(picture->data[plane] + y * picture->linesize[plane]);
      for (int x = 0; x < w; ++x) {
        // Plane 1 rises from top to bottom, the other two from left to right. The max keeps a
        // plane of one row or column from dividing by zero.
        const int along = plane == 1 ? y * top / std::max(h - 1, 1) : x * top / std::max(w - 1, 1);
        // Chroma stays within the middle of the range. At 10 bits top is 1023, so it runs from 255
        // + 127 = 382 to 767 + 127 = 894.
        row[x] = static_cast<uint16_t>(plane == 0 ? along : (along + top / 2) / 2 + top / 8);
      }
    }
  }
  return picture;
}

TEST(PictureDepthTest, DeepSamplesAreRoundedToEightBits) {
  // The expected values are rounded to nearest and capped. At 10 bits, 2 gives (2 + 2) >> 2 = 1
  // and 513 gives 515 >> 2 = 128, while 1023 would give 256 and is held at 255. At 12 bits, 2056
  // gives (2056 + 8) >> 4 = 129.
  const struct {
    AVPixelFormat Format;
    int Depth;
    uint16_t In;
    uint8_t Out;
  } cases[] = {
      {AV_PIX_FMT_YUV420P10LE, 10, 0, 0},      {AV_PIX_FMT_YUV420P10LE, 10, 1, 0},
      {AV_PIX_FMT_YUV420P10LE, 10, 2, 1},      {AV_PIX_FMT_YUV420P10LE, 10, 513, 128},
      {AV_PIX_FMT_YUV420P10LE, 10, 1023, 255}, {AV_PIX_FMT_YUV420P12LE, 12, 4095, 255},
      {AV_PIX_FMT_YUV420P12LE, 12, 2056, 129},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Depth << " bits, " << c.In);
    ASSERT_TRUE(DeepPlanar420(c.Format));
    // An odd size: the last chroma column and row belong to one luma column and row only.
    TFramePtr picture = DeepPicture(c.Format, 33, 17, c.Depth);
    // The value goes into the very last sample of each plane, which a conversion that rounded the
    // chroma size down would miss.
    for (int plane = 0; plane < 3; ++plane)
      reinterpret_cast<uint16_t *>(picture->data[plane] +
                                   (plane ? 8 : 16) * picture->linesize[plane])[plane ? 16 : 32] = c.In;
    TFramePtr reduced = MakeFrame();
    // The target starts as an empty frame; the reduction has to give it format, size and buffers.
    ASSERT_TRUE(ReduceTo8Bit(*picture, *reduced));
    EXPECT_EQ(reduced->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(reduced->width, 33);
    EXPECT_EQ(reduced->height, 17);
    for (int plane = 0; plane < 3; ++plane)
      EXPECT_EQ(reduced->data[plane][(plane ? 8 : 16) * reduced->linesize[plane] + (plane ? 16 : 32)], c.Out) << plane;
  }
  // Each of these differs from the accepted layout in some way: 8 bits, 4:2:2, big-endian,
  // interleaved chroma, an alpha plane or RGB planes.
  for (const AVPixelFormat other : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV420P10BE,
                                    AV_PIX_FMT_P010LE, AV_PIX_FMT_YUVA420P10LE, AV_PIX_FMT_GBRP10LE})
    EXPECT_FALSE(DeepPlanar420(other)) << av_get_pix_fmt_name(other);
}

TEST(DisplayConverterTest, ADeepPictureAtItsOwnSizeLooksAsTheScalerShowsIt) {
  const int width = 320, height = 180;
  TFramePtr picture = DeepPicture(AV_PIX_FMT_YUV420P10LE, width, height, 10);
  TDisplayConverter converter(TDisplayFramePool::Create(), SWS_BICUBIC);
  std::shared_ptr<TDisplayFrame> frame;
  // The target has the picture's own size and there is no turn, so this takes the 8-bit path that
  // the test is about.
  ASSERT_EQ(converter.Convert(picture.get(), 1.5, TPictureTurn{}, {0, 1}, {width, height}, frame),
            TDisplayConverter::TResult::Made);
  ASSERT_EQ(frame->Picture.Width(), width);
  ASSERT_EQ(frame->Picture.Height(), height);
  EXPECT_EQ(frame->Pts, 1.5);

  // The scaler's conversion of the deep picture itself.
  TSwsPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P10LE, width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                nullptr, nullptr, nullptr));
  ASSERT_TRUE(scaler);
  TBitmap expected;
  expected.SetSize(width, height);
  // BGR24 is packed into one plane, but sws_scale takes arrays of plane pointers and pitches, so
  // the unused entries are null and zero.
  uint8_t *target[4] = {expected.ScanLine(0), nullptr, nullptr, nullptr};
  const int pitch[4] = {expected.BytesPerLine(), 0, 0, 0};
  sws_scale(scaler.get(), picture->data, picture->linesize, 0, height, target, pitch);
  int largest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x)
      largest = std::max(largest, std::abs(frame->Picture.ScanLine(y)[x] - expected.ScanLine(y)[x]));
  // Rounding to 8 bits before the colour conversion loses fractions that the scaler keeps, so a
  // channel may differ by up to 4 of 255 steps.
  EXPECT_LE(largest, 4);
}

}  // namespace
}  // namespace marvo
