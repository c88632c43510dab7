/*
 * Feeds made-up source pictures to ApplyDevicePicture and reads back what it leaves behind:
 * newline-separated engine options in ExtOptions, and notices. The first test varies the pixel
 * format alone, the second the colour data of HDR sources. The second test shares one options
 * object and one notices list, so the options are reset between cases, and the list has to stay
 * empty up to the crop case.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "app/DevicePictures.h"

using namespace marvo;

namespace {

// The colour values are plain ints holding libavutil's AVCOL_ constants, so a call with them in
// the wrong order still compiles: transfer, primaries, matrix.
TSourceStream Picture(int transfer, int primaries, int matrix) {
  TSourceStream picture;
  picture.Index = 0;
  picture.Type = TSourceStream::TType::Video;
  picture.ColorTransfer = transfer;
  picture.ColorPrimaries = primaries;
  picture.ColorSpace = matrix;
  picture.DeepPicture = true;
  return picture;
}

}  // namespace

TEST(DevicePictures, EightBitFourTwoZeroForEveryDevice) {
  const struct {
    AVPixelFormat Format;
    bool Converted;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, false},    {AV_PIX_FMT_YUVJ420P, false},  // what the devices decode
      {AV_PIX_FMT_YUV420P10LE, true}, {AV_PIX_FMT_YUV422P, true},    // High 10, High 4:2:2
      {AV_PIX_FMT_YUV444P12LE, true}, {AV_PIX_FMT_NV12, false},      //
      {AV_PIX_FMT_RGB24, false},      {AV_PIX_FMT_NONE, false},      // the encoder picks from RGB; unknown
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Format);
    TOutputOptions out;
    std::vector<std::string> notices;
    // No streams are passed, so nothing but the pixel format can ask for the conversion.
    ApplyDevicePicture({.Width = 320, .Height = 240, .PixelFormat = c.Format}, {}, out, notices);
    EXPECT_EQ(out.ExtOptions, c.Converted ? "pix_fmt=yuv420p" : "");
    EXPECT_TRUE(notices.empty());
  }
}

TEST(DevicePictures, HdrIsToneMappedUnlessCroppedOrUndescribed) {
  const TSourcePicture source{.Width = 320, .Height = 240, .PixelFormat = AV_PIX_FMT_YUV420P10LE};
  std::vector<std::string> notices;

  TOutputOptions out;
  out.VideoCodec = "libx264";
  ApplyDevicePicture(source, {Picture(AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL)}, out, notices);
  // Searching backwards from position 0 can match only at the very start, so pix_fmt has to come
  // before the filter chain.
  EXPECT_EQ(out.ExtOptions.rfind("pix_fmt=yuv420p\nvfilters=zscale=tin=smpte2084:pin=bt2020:", 0), 0u)
      << out.ExtOptions;
  EXPECT_NE(out.ExtOptions.find("tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:"), std::string::npos);
  EXPECT_NE(out.ExtOptions.find("\ncolor_primaries=bt709\ncolor_trc=bt709\ncolorspace=bt709"), std::string::npos);
  EXPECT_TRUE(notices.empty());

  // MPEG-4 Part 2 cannot say its colours: players take a small picture's as BT.601, a large one's
  // (bars included: 700 rows with 10 above and below make 720) as BT.709.
  const struct {
    const char *Size;
    int Bars;
    const char *Matrix;
  } untagged[] = {{"320x240", 0, "m=170m:"}, {"1280x720", 0, "m=bt709:"}, {"1280x700", 10, "m=bt709:"}};
  for (const auto &c : untagged) {
    SCOPED_TRACE(c.Size);
    // Options left from the round before could still hold the matrix text searched for below.
    out = TOutputOptions();
    out.VideoCodec = "mpeg4";
    out.FrameSize = c.Size;
    out.PadTop = out.PadBottom = c.Bars;
    ApplyDevicePicture(source, {Picture(AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL)}, out, notices);
    EXPECT_NE(out.ExtOptions.find(c.Matrix), std::string::npos) << out.ExtOptions;
  }

  // HLG as well.
  out = TOutputOptions();
  ApplyDevicePicture(source, {Picture(AVCOL_TRC_ARIB_STD_B67, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL)}, out, notices);
  EXPECT_NE(out.ExtOptions.find("zscale=tin=arib-std-b67"), std::string::npos) << out.ExtOptions;

  // The engine takes no filters beside a crop.
  out = TOutputOptions();
  out.CropTop = 8;
  ApplyDevicePicture(source, {Picture(AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL)}, out, notices);
  // Compared whole, not searched: the 8-bit conversion stays, but no filter chain and no colour
  // tags may follow it.
  EXPECT_EQ(out.ExtOptions, "pix_fmt=yuv420p");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("HDR and cropped"), std::string::npos);

  // Emptied so that the count and index 0 below belong to this case and not to the crop.
  notices.clear();
  out = TOutputOptions();
  ApplyDevicePicture(source, {Picture(AVCOL_TRC_SMPTE2084, AVCOL_PRI_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED)}, out,
                     notices);
  EXPECT_EQ(out.ExtOptions, "pix_fmt=yuv420p");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("colour description is incomplete"), std::string::npos);
}
