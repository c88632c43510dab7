/*
 * Writes generated bitmaps as JPEG files into a temporary folder, then judges them by reading them
 * back, by an outside probe and by file size. Pictures are compared within a tolerance because
 * JPEG is lossy. The failure cases check the error text and also what remains on disk and in the
 * caller's bitmap.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/JpegFile.h"
#include "support/TestSupport.h"

using namespace marvo;

namespace {

// Red left half, blue right half, a green band across the middle: colours that a swapped channel
// order or a shifted row would show.
TBitmap Pattern(int width, int height) {
  TBitmap bmp(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The band is tested first, so it covers both halves. For 161x90 it fills rows 30 to 59;
      // elsewhere columns 0 to 79 are red and 80 to 160 blue.
      if (y >= height / 3 && y < 2 * height / 3)
        bmp.SetPixel(x, y, 0, 200, 0);
      else if (x < width / 2)
        bmp.SetPixel(x, y, 220, 10, 10);
      else
        bmp.SetPixel(x, y, 10, 10, 220);
    }
  return bmp;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Only the three low bytes count; the top byte is ignored. The casts to int keep a negative
  // difference from wrapping around as unsigned.
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

}  // namespace

TEST(JpegFile, APictureRoundTripsAndOtherProgramsReadIt) {
  test::TTempDir dir;
  const TBitmap original = Pattern(161, 90);  // odd width: no row padding assumptions
  const std::string path = dir.File("shot.jpg");
  SaveJpeg(original, path, 95);

  TBitmap read;
  LoadJpeg(path, read);
  ASSERT_EQ(read.Width(), 161);
  ASSERT_EQ(read.Height(), 90);
  // One point in each colour area, red, blue and green in this order, well away from the edges
  // where compression blends colours.
  for (const auto &[x, y] : {std::pair{10, 5}, std::pair{150, 80}, std::pair{80, 45}})
    EXPECT_TRUE(Near(read.Pixel(x, y), original.Pixel(x, y), 12))
        << x << "," << y << " " << std::hex << read.Pixel(x, y);

  const test::TProbeResult probe = test::Probe(path);
  ASSERT_TRUE(probe.Ok);
  EXPECT_EQ(probe.Streams.at(0).at("codec_name"), "mjpeg");
  EXPECT_EQ(probe.Streams.at(0).at("width"), "161");
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST(JpegFile, TheQualityDecidesTheSize) {
  test::TTempDir dir;
  const TBitmap bmp = Pattern(320, 240);
  SaveJpeg(bmp, dir.File("low.jpg"), 5);
  SaveJpeg(bmp, dir.File("high.jpg"), 100);
  // A quality of 1000 must give the same file size as 100.
  SaveJpeg(bmp, dir.File("clamped.jpg"), 1000);
  EXPECT_LT(std::filesystem::file_size(dir.File("low.jpg")), std::filesystem::file_size(dir.File("high.jpg")));
  EXPECT_EQ(std::filesystem::file_size(dir.File("clamped.jpg")), std::filesystem::file_size(dir.File("high.jpg")));
}

TEST(JpegFile, FailuresSayWhyAndLeaveNothingBehind) {
  test::TTempDir dir;
  try {
    // The folder "missing" is never created, so opening the output fails and the system's reason
    // must reach the message.
    SaveJpeg(Pattern(8, 8), dir.File("missing/shot.jpg"), 80);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
  EXPECT_THROW(SaveJpeg(TBitmap(), dir.File("empty.jpg"), 80), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty.jpg")));

  const std::string notJpeg = dir.File("text.jpg");
  std::ofstream(notJpeg) << "not a picture";
  // The 2x2 size is a marker: a failed load must not resize or clear the caller's bitmap.
  TBitmap bmp(2, 2);
  try {
    LoadJpeg(notJpeg, bmp);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find(notJpeg), std::string::npos) << e.what();
  }
  EXPECT_EQ(bmp.Width(), 2);  // untouched

  // A truncated file: what is missing is reported, not read as garbage silently.
  SaveJpeg(Pattern(64, 64), dir.File("whole.jpg"), 90);
  // Keeps only the first 100 bytes, so the file still begins like a JPEG but its picture data is
  // gone.
  std::filesystem::resize_file(dir.File("whole.jpg"), 100);
  EXPECT_THROW(LoadJpeg(dir.File("whole.jpg"), bmp), std::runtime_error);
}
