// Converting pictures for the display: deep pictures shown at their own size take a shortcut
// through 8 bits, which must look like the scaler's own conversion of the deep picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "player/ConversionCost.h"
#include "player/DisplayConverter.h"
#include "player/FrameTiming.h"
#include "player/PictureDepth.h"
#include "player/ScalerChoice.h"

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
  ASSERT_EQ(converter.Convert(picture.get(), 1.5, TPictureTurn{}, {0, 1}, {width, height}, frame),
            TDisplayConverter::TResult::Made);
  ASSERT_EQ(frame->Picture.Width(), width);
  ASSERT_EQ(frame->Picture.Height(), height);
  EXPECT_EQ(frame->Pts, 1.5);

  // The scaler's conversion of the deep picture itself.
  TSwsPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P10LE, width, height, TDisplayPicture::PixelFormat,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
  ASSERT_TRUE(scaler);
  TDisplayPicture expected;
  expected.SetSize(width, height);
  uint8_t *target[4] = {expected.ScanLine(0), nullptr, nullptr, nullptr};
  const int pitch[4] = {expected.BytesPerLine(), 0, 0, 0};
  sws_scale(scaler.get(), picture->data, picture->linesize, 0, height, target, pitch);
  int largest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < expected.BytesPerLine(); ++x)
      largest = std::max(largest, std::abs(frame->Picture.ScanLine(y)[x] - expected.ScanLine(y)[x]));
  EXPECT_LE(largest, 4);
}

// A phone clip's picture: smooth ramps of colour with a few flat blocks of strong colours.
TFramePtr PhonePicture(int width, int height) {
  TFramePtr picture = MakeFrame();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = width;
  picture->height = height;
  EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int value = plane == 0 ? 16 + 219 * x / w : plane == 1 ? 64 + 128 * y / h : 192 - 128 * x / w;
        if (x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2) value = plane == 0 ? 81 : plane == 1 ? 90 : 240;
        picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(value);
      }
  }
  return picture;
}

TEST(DisplayConverterTest, TheFilterFollowsHowMuchThePictureShrinks) {
  const struct {
    int FromWidth, FromHeight, ToWidth, ToHeight, Flags;
  } cases[] = {
      {1920, 1080, 640, 360, SWS_AREA},       // 1080p60 in the preview pane
      {1920, 1080, 224, 126, SWS_AREA},       // the smallest pane
      {3840, 2160, 1920, 1080, SWS_AREA},     // 4K in a 1080p panel
      {1920, 1080, 1280, 720, SWS_AREA},      // just shrunk enough
      {1920, 1080, 1440, 810, SWS_BICUBIC},   // near its size: the sharper filter shows
      {1920, 1080, 1920, 1080, SWS_BICUBIC},  // at its own size: a conversion only
      {640, 360, 1920, 1080, SWS_BICUBIC},    // enlarged
      {720, 576, 360, 576, SWS_BICUBIC},      // shrunk one way only (wide pixels shown square)
      {1920, 1080, 0, 0, SWS_BICUBIC},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DisplayScalerFlags(c.FromWidth, c.FromHeight, c.ToWidth, c.ToHeight, SWS_BICUBIC), c.Flags)
        << c.FromWidth << "x" << c.FromHeight << " -> " << c.ToWidth << "x" << c.ToHeight;
}

TEST(DisplayConverterTest, AShrunkPictureIsLetterboxedWithTheScalersColours) {
  const int width = 1920, height = 1080;
  TFramePtr picture = PhonePicture(width, height);
  TDisplayConverter converter(TDisplayFramePool::Create(), SWS_BICUBIC);
  std::shared_ptr<TDisplayFrame> frame;
  // A 4:3 panel: the 16:9 picture fills its width, with equal bars above and below.
  ASSERT_EQ(converter.Convert(picture.get(), 2.0, TPictureTurn{}, {0, 1}, {640, 480}, frame),
            TDisplayConverter::TResult::Made);
  EXPECT_EQ(frame->Picture.Width(), 640);
  EXPECT_EQ(frame->Picture.Height(), 360);
  EXPECT_EQ(frame->Left, 0);
  EXPECT_EQ(frame->Top, 60);
  EXPECT_EQ(frame->AreaWidth, 640);
  EXPECT_EQ(frame->AreaHeight, 480);

  // The scaler's own conversion with the player's filter: the faster filter must look the same.
  TSwsPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P, 640, 360, TDisplayPicture::PixelFormat, SWS_BICUBIC,
                                nullptr, nullptr, nullptr));
  ASSERT_TRUE(scaler);
  TDisplayPicture expected;
  expected.SetSize(640, 360);
  uint8_t *target[4] = {expected.ScanLine(0), nullptr, nullptr, nullptr};
  const int pitch[4] = {expected.BytesPerLine(), 0, 0, 0};
  sws_scale(scaler.get(), picture->data, picture->linesize, 0, height, target, pitch);
  int largest = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < expected.BytesPerLine(); ++x) {
      // The edges of the flat block are where two filters may differ by a pixel's blur.
      const int px = x / 4;
      if (std::abs(px - 160) <= 2 || std::abs(px - 320) <= 2 || std::abs(y - 90) <= 2 || std::abs(y - 180) <= 2)
        continue;
      largest = std::max(largest, std::abs(frame->Picture.ScanLine(y)[x] - expected.ScanLine(y)[x]));
    }
  EXPECT_LE(largest, 4);
  // The flat block keeps its colour: pure red, as 4:2:0 studio-range red (81, 90, 240) is.
  const uint32_t red = frame->Picture.Pixel(240, 135);
  EXPECT_GE(static_cast<int>(red >> 16), 250);
  EXPECT_LE(static_cast<int>((red >> 8) & 0xff), 4);
  EXPECT_LE(static_cast<int>(red & 0xff), 4);
}

TEST(ConversionCostTest, TheDropRulesEstimateFollowsASlowerConverter) {
  TConversionCost cost;
  EXPECT_EQ(cost.Expected(), 0);
  for (int picture = 0; picture < 20; ++picture) cost.Note(0.002);
  EXPECT_NEAR(cost.Expected(), 0.002, 1e-9);
  // 60 fps: a picture 10 ms behind the sound is shown while converting takes 2 ms...
  const double step = 1.0 / 60, pts = 5.0, master = pts + 0.010;
  EXPECT_FALSE(PictureLate(pts, master + cost.Expected(), step));
  // ...but the panel grew (or the machine got busy) and a conversion now takes 12 ms: within a few
  // pictures the rule expects it, and the picture that would reach the display late is dropped
  // before its conversion.
  int pictures = 0;
  while (cost.Expected() < 0.011 && pictures < 100) {
    cost.Note(0.012);
    ++pictures;
  }
  EXPECT_LE(pictures, 8);
  EXPECT_TRUE(PictureLate(pts, master + cost.Expected(), step));
  // One quick conversion among the slow ones does not bring it back down.
  cost.Note(0.001);
  EXPECT_GT(cost.Expected(), 0.009);
  // A converter that stays fast again is trusted again.
  for (int picture = 0; picture < 60; ++picture) cost.Note(0.002);
  EXPECT_NEAR(cost.Expected(), 0.002, 0.0005);
}

}  // namespace
}  // namespace marvo
