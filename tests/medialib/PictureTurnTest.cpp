// Turning pictures by display matrices: every quarter turn and mirror image, for the pixel formats
// of real files (planar, semi-planar, packed, deep, and one that must take a detour), checked pixel
// by pixel against the matrix's own definition.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "medialib/FrameBuffers.h"
#include "medialib/PictureTurn.h"

using namespace marvo;

namespace {

struct TMatrixCase {
  const char *Name;
  double Angle;  // av_display_rotation_set's angle
  bool FlipX;
  bool FlipY;
  int Rotation;  // what players do: clockwise degrees (-1: a mirror image, not compared)
};

// The matrices of the ffmpeg tool's "rotate" tag: 90 turns the picture a quarter counter-clockwise
// (players and the tool itself show it so), 270 a quarter clockwise, as phones store portrait video.
const TMatrixCase MatrixCases[] = {
    {"Upright", 0, false, false, 0},      {"Tag90", -90, false, false, 270},    {"Tag180", 180, false, false, 180},
    {"Tag270", 90, false, false, 90},     {"FlipX", 0, true, false, -1},        {"FlipY", 0, false, true, -1},
    {"Tag90FlipX", -90, true, false, -1}, {"Tag270FlipY", 90, false, true, -1},
};

void MakeMatrix(const TMatrixCase &c, int32_t matrix[9]) {
  av_display_rotation_set(matrix, c.Angle);
  av_display_matrix_flip(matrix, c.FlipX, c.FlipY);
}

// Where the matrix shows a stored element (column p, row q) of a plane of width x height: the
// centre of the element mapped by p' = a p + c q, q' = b p + d q, moved so the picture starts at 0.
void Displayed(const int32_t m[9], int width, int height, int p, int q, int &x, int &y) {
  const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
  double minX = 1e9, minY = 1e9;
  for (int cx : {0, width})
    for (int cy : {0, height}) {
      minX = std::min(minX, a * cx + c * cy);
      minY = std::min(minY, b * cx + d * cy);
    }
  x = static_cast<int>(std::floor(a * (p + 0.5) + c * (q + 0.5) - minX));
  y = static_cast<int>(std::floor(b * (p + 0.5) + d * (q + 0.5) - minY));
}

struct TPlaneShape {
  int Width = 0, Height = 0, Bytes = 0;
};

TPlaneShape ShapeOf(const AVFrame &picture, int plane) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  const bool chroma = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
  TPlaneShape shape;
  shape.Width = chroma ? AV_CEIL_RSHIFT(picture.width, desc->log2_chroma_w) : picture.width;
  shape.Height = chroma ? AV_CEIL_RSHIFT(picture.height, desc->log2_chroma_h) : picture.height;
  for (int c = 0; c < desc->nb_components; ++c)
    if (desc->comp[c].plane == plane) shape.Bytes = desc->comp[c].step;
  return shape;
}

// A value of every byte that tells the element and the byte apart.
uint8_t Pattern(int plane, int p, int q, int byte) {
  return static_cast<uint8_t>(p * 7 + q * 31 + plane * 67 + byte * 101);
}

struct TFormatCase {
  AVPixelFormat Format;
  int Width, Height;
  bool Exact;  // every plane turns byte for byte; else only the luma plane is compared
};

class PictureTurnTest : public ::testing::TestWithParam<std::tuple<TMatrixCase, TFormatCase>> {};

TEST_P(PictureTurnTest, EveryElementLandsWhereTheMatrixShowsIt) {
  const auto &[matrixCase, format] = GetParam();
  int32_t matrix[9];
  MakeMatrix(matrixCase, matrix);
  const TPictureTurn turn = TPictureTurn::OfMatrix(matrix);
  if (matrixCase.Rotation >= 0) {
    EXPECT_EQ(turn.Rotation, matrixCase.Rotation);
  }

  TFramePtr picture = MakePicture(format.Format, format.Width, format.Height);
  ASSERT_TRUE(picture);
  picture->pts = 1234;
  picture->sample_aspect_ratio = AVRational{4, 3};
  const int planes = av_pix_fmt_count_planes(format.Format);
  // The luma of a format that takes a detour must survive a conversion: values of the video range.
  const auto value = [&](int plane, int p, int q, int byte) {
    const uint8_t v = Pattern(plane, p, q, byte);
    return format.Exact ? v : static_cast<uint8_t>(16 + v % 200);
  };
  for (int plane = 0; plane < planes; ++plane) {
    const TPlaneShape shape = ShapeOf(*picture, plane);
    for (int q = 0; q < shape.Height; ++q)
      for (int p = 0; p < shape.Width; ++p)
        for (int byte = 0; byte < shape.Bytes; ++byte)
          picture->data[plane][q * picture->linesize[plane] + p * shape.Bytes + byte] = value(plane, p, q, byte);
  }

  TPictureTurner turner;
  const AVFrame *turned = turner.Turn(picture.get(), turn);
  ASSERT_NE(turned, nullptr);
  if (turn.None()) {
    EXPECT_EQ(turned, picture.get()) << "an upright picture is passed on as it is";
    return;
  }
  const bool quarter = std::fabs(matrixCase.Angle) == 90;
  EXPECT_EQ(turned->format, format.Format);
  EXPECT_EQ(turned->width, quarter ? format.Height : format.Width);
  EXPECT_EQ(turned->height, quarter ? format.Width : format.Height);
  EXPECT_EQ(turned->pts, 1234);
  EXPECT_EQ(av_cmp_q(turned->sample_aspect_ratio, quarter ? AVRational{3, 4} : AVRational{4, 3}), 0);

  for (int plane = 0; plane < (format.Exact ? planes : 1); ++plane) {
    const TPlaneShape stored = ShapeOf(*picture, plane);
    int wrong = 0;
    for (int q = 0; q < stored.Height; ++q)
      for (int p = 0; p < stored.Width; ++p) {
        int x = 0, y = 0;
        Displayed(matrix, stored.Width, stored.Height, p, q, x, y);
        for (int byte = 0; byte < stored.Bytes; ++byte)
          if (turned->data[plane][y * turned->linesize[plane] + x * stored.Bytes + byte] != value(plane, p, q, byte))
            ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "plane " << plane;
  }
}

INSTANTIATE_TEST_SUITE_P(MatricesAndFormats, PictureTurnTest,
                         ::testing::Combine(::testing::ValuesIn(MatrixCases),
                                            // Odd sizes: the last chroma element covers half a pair.
                                            ::testing::Values(TFormatCase{AV_PIX_FMT_YUV420P, 37, 21, true},
                                                              TFormatCase{AV_PIX_FMT_NV12, 36, 22, true},
                                                              TFormatCase{AV_PIX_FMT_RGB24, 35, 19, true},
                                                              TFormatCase{AV_PIX_FMT_YUV420P10LE, 34, 18, true},
                                                              TFormatCase{AV_PIX_FMT_YUV422P, 34, 18, false})),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).Name) + "_" +
                                  av_get_pix_fmt_name(std::get<1>(info.param).Format);
                         });

TEST(PictureTurn, AStreamWithoutMatrixIsNotTurned) {
  EXPECT_TRUE(TPictureTurn::OfStream(nullptr).None());
  TPictureTurn none;
  EXPECT_EQ(none.DisplayedWidth(640, 360), 640);
  EXPECT_EQ(none.DisplayedHeight(640, 360), 360);
  EXPECT_EQ(none.Rotation, 0);
}

// The encoder may still hold a turned picture while the next is made: each gets buffers of its own.
TEST(PictureTurn, AHeldPictureKeepsItsContent) {
  int32_t matrix[9];
  av_display_rotation_set(matrix, 90);
  const TPictureTurn turn = TPictureTurn::OfMatrix(matrix);
  TPictureTurner turner;
  TFramePtr first = MakePicture(AV_PIX_FMT_GRAY8, 8, 4);
  TFramePtr second = MakePicture(AV_PIX_FMT_GRAY8, 8, 4);
  ASSERT_TRUE(first && second);
  for (int row = 0; row < 4; ++row) {
    std::memset(first->data[0] + row * first->linesize[0], 10, 8);
    std::memset(second->data[0] + row * second->linesize[0], 20, 8);
  }
  TFramePtr held = MakeFrame();
  ASSERT_EQ(av_frame_ref(held.get(), turner.Turn(first.get(), turn)), 0);
  const AVFrame *next = turner.Turn(second.get(), turn);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(held->data[0][0], 10);
  EXPECT_EQ(next->data[0][0], 20);
  EXPECT_NE(held->data[0], next->data[0]);
}

}  // namespace
