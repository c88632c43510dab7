#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "probe/AVProbe.h"
#include "probe/ProbeLog.h"
#include "probe/ProbeTestSupport.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

class FrameBitmap : public ProbeTest {};

// The largest difference of one colour byte between our picture and the ffmpeg tool's decode of
// the same frame, or 256 when the sizes differ.
int LargestDifference(const TBitmap &bitmap, const std::string &path, double seconds) {
  int width = 0, height = 0;
  const std::vector<unsigned char> expected = DecodeFrameBgr(path, seconds, width, height);
  if (bitmap.Width() != width || bitmap.Height() != height ||
      expected.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    return 256;
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = bitmap.ScanLine(y);
    const unsigned char *want = expected.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int i = 0; i < width * 3; ++i) largest = std::max(largest, std::abs(row[i] - want[i]));
  }
  return largest;
}

bool IsBlack(const TBitmap &bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int i = 0; i < bitmap.BytesPerLine(); ++i)
      if (bitmap.ScanLine(y)[i] != 0) return false;
  return true;
}

// Both this probe and the tool convert with the libraries' scaler (bicubic, BT.601 unless the
// picture states otherwise), so the pictures should match; 2 levels leave room for the rounding
// of differently vectorised conversion paths, while a wrong matrix, range, row or chroma
// position shows as differences of 10 and more.
constexpr int ColourTolerance = 2;

}  // namespace

TEST_F(FrameBitmap, FirstPictureAndSeekedPictureMatchTheTool) {
  const std::string path = VideoAudioMp4();
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();
  const TBitmap &first = probe.ReadFrameBitmap();
  ASSERT_EQ(first.Width(), 320);
  ASSERT_EQ(first.Height(), 240);
  EXPECT_LE(LargestDifference(first, path, 0.0), ColourTolerance);
  EXPECT_NE(probe.DecoderContext(), nullptr);
  EXPECT_GT(probe.RGBBufferSize(), 320 * 240 * 3 - 1);
  EXPECT_FALSE(probe.ImageRead());

  // 1.2 s is a key frame (one every 10 pictures), so the seek lands on exactly that picture.
  ASSERT_TRUE(probe.Seek(-1, 1200000));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 1.2), ColourTolerance);
  EXPECT_LE(LargestDifference(probe.LastFrameBitmap(), path, 1.2), ColourTolerance);

  // A negative time goes back to the very beginning.
  ASSERT_TRUE(probe.Seek(0, -5000000));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(0), path, 0.0), ColourTolerance);
}

TEST_F(FrameBitmap, PictureTaggedWithTheHdMatrixIsConvertedWithIt) {
  // Read with the default BT.601 matrix instead, this picture is off by about 40 levels.
  const std::string path =
      Fixture("probe_bt709.mp4",
              "-f lavfi -i testsrc2=size=128x96:rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p "
              "-colorspace bt709 -color_primaries bt709 -color_trc bt709");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 0.0), ColourTolerance);
}

TEST_F(FrameBitmap, EndOfFileGivesBlackAfterTheLastPicture) {
  const std::string path = MpegTwoSeconds();
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  TLogCapture log;
  int pictures = 0;
  while (pictures < 100 && !IsBlack(probe.ReadFrameBitmap())) ++pictures;
  EXPECT_EQ(pictures, 50);  // 2 s at 25 fps, every one of them
  EXPECT_TRUE(log.Has(probe::LogDetail, "stream eof reached.\n"));
  EXPECT_EQ(probe.ReadFrameBitmap().Width(), 176);
  // The last decoded picture is kept, not the black one.
  EXPECT_LE(LargestDifference(probe.LastFrameBitmap(), path, 1.96), ColourTolerance);

  // After the end a seek makes the decoder usable again.
  ASSERT_TRUE(probe.Seek(-1, 0));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 0.0), ColourTolerance);
}

TEST_F(FrameBitmap, DelayedPicturesOfAShortClipAreNotLost) {
  // Three pictures with B-frames: the decoder gives nothing until the end of the file lets it go.
  const std::string path =
      Fixture("probe_three_frames.mp4", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 3 -c:v libx264 -bf 2");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 0.0), ColourTolerance);
  EXPECT_FALSE(IsBlack(probe.ReadFrameBitmap()));
  EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 0.08), ColourTolerance);
  EXPECT_TRUE(IsBlack(probe.ReadFrameBitmap()));
}

TEST_F(FrameBitmap, SeekBeyondTheEndIsLimitedToTheDuration) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds()));
  EXPECT_TRUE(probe.Seek(-1, 3600000000LL));
  // Nothing past the end to decode, and no hang.
  const TBitmap &bitmap = probe.ReadFrameBitmap();
  EXPECT_EQ(bitmap.Width(), 176);
  EXPECT_FALSE(probe.Seek(5, 0));
}

TEST_F(FrameBitmap, StillPictureIsDecodedOnceAndNeverSeeked) {
  const std::string path = StillJpeg();
  // Opened by its own name the picture demuxer reads it; "image2" is the same picture as a sequence.
  for (const char *format : {"", "image2"}) {
    SCOPED_TRACE(format);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path, format));
    const TBitmap &picture = probe.ReadFrameBitmap();
    ASSERT_EQ(picture.Width(), 64);
    // Full-range JPEG colours: converted as such, they match the tool.
    EXPECT_LE(LargestDifference(picture, path, 0.0), ColourTolerance);
    EXPECT_TRUE(probe.ImageRead());

    TLogCapture log;
    EXPECT_TRUE(probe.Seek(-1, 500000));
    EXPECT_TRUE(log.Has(probe::LogInfo, "\"image2\" format cannot to be seeked.\n"));
    // The same picture again rather than the end of the file.
    EXPECT_LE(LargestDifference(probe.ReadFrameBitmap(), path, 0.0), ColourTolerance);
    EXPECT_FALSE(log.HasText("stream eof reached.\n"));
  }
}

TEST_F(FrameBitmap, LastPictureSurvivesCloseButTheFramePictureDoesNot) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(MpegTwoSeconds()));
  const TBitmap &frame = probe.ReadFrameBitmap();
  ASSERT_FALSE(frame.Empty());
  probe.Close();
  EXPECT_TRUE(frame.Empty());
  EXPECT_EQ(probe.DecoderContext(), nullptr);
  EXPECT_EQ(probe.RGBBufferSize(), 0);
  EXPECT_EQ(probe.LastFrameBitmap().Width(), 176);
  EXPECT_FALSE(probe.ImageRead());
}

TEST_F(FrameBitmap, EachProgramsVideoStreamDecodesItsOwnPicture) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(TwoProgramTs()));
  const TBitmap first = probe.ReadFrameBitmap(0);
  const TBitmap second = probe.ReadFrameBitmap(2);
  ASSERT_EQ(first.Width(), 64);
  ASSERT_EQ(second.Width(), 64);
  // testsrc2 and testsrc draw different pictures.
  EXPECT_NE(first.Pixel(32, 24), second.Pixel(32, 24));
  TLogCapture log;
  EXPECT_TRUE(probe.ReadFrameBitmap(1).Empty());
  EXPECT_TRUE(log.Has(probe::LogError, "stream #1 is not video stream.\n"));
  EXPECT_TRUE(probe.ReadFrameBitmap(9).Empty());
  EXPECT_TRUE(log.Has(probe::LogError, "stream index #9 is invalid.\n"));
}
