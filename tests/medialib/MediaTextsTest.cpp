/*
 * Checks how durations in microseconds and failed opens become text for the user. An open error
 * takes two steps: ClassifyOpenError may turn invalid data into AVERROR(EINVAL), and OpenErrorText
 * words that code as a header error, while plain invalid data reads as an unknown format.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

extern "C" {
#include <libavutil/error.h>
}

#include "medialib/MediaTexts.h"
#include "support/TestSupport.h"

using namespace marvo;

TEST(MediaTexts, FormatDuration) {
  EXPECT_EQ(FormatDuration(0), "00:00:00.000");
  // 3723 s are 1 h, 2 min and 3 s; of the remaining 456789 us only whole milliseconds are shown,
  // cut and not rounded.
  EXPECT_EQ(FormatDuration(3723456789), "01:02:03.456");
  EXPECT_EQ(FormatDuration(360000000000LL), "100:00:00.000");  // hours are not limited to a day
  EXPECT_EQ(FormatDuration(999), "00:00:00.000");
}

TEST(MediaTexts, OpenErrorTextByMeaning) {
  struct TCase {
    int Code;
    const char *Text;
  };
  // Several codes may share a text. EACCES and -1 have no wording of their own and get the general
  // one.
  const TCase cases[] = {
      {AVERROR(ENOENT), "f.avi: no such file or directory"},
      {AVERROR(EIO), "f.avi: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
      {AVERROR(ENOMEM), "f.avi: memory allocation error occurred"},
      {AVERROR(EINVAL), "f.avi: Error while parsing header"},
      {AVERROR(EDOM),
       "f.avi: Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n  for img1.jpg, img2.jpg, "
       "..., use 'img%d.jpg';\r\n  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
      {AVERROR_INVALIDDATA, "f.avi: Unknown format"},
      {AVERROR_DEMUXER_NOT_FOUND, "f.avi: Unknown format"},
      {AVERROR(EILSEQ), "f.avi: Unknown format"},
      {AVERROR(EACCES), "f.avi: Error while opening file"},
      {-1, "f.avi: Error while opening file"},
  };
  for (const TCase &c : cases) EXPECT_EQ(OpenErrorText("f.avi", c.Code), c.Text) << c.Code;
  // A percent sign in a file name must come out unchanged, so the name may never serve as a format
  // string.
  EXPECT_EQ(OpenErrorText("100%s.avi", AVERROR(ENOENT)), "100%s.avi: no such file or directory");
}

TEST(MediaTexts, InvalidDataIsAHeaderErrorOnlyWhenTheFormatIsKnown) {
  test::TTempDir dir;
  const std::string text = dir.File("notes.bin");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is classified.
  std::ofstream(text) << "just some words, no media here\n";
  const std::string mp4 = dir.File("cut.mp4");
  {
    // The first bytes of an MP4 header: recognisable, but not readable.
    std::ofstream out(mp4, std::ios::binary);
    const unsigned char box[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
    out.write(reinterpret_cast<const char *>(box), sizeof box);
  }
  EXPECT_EQ(ClassifyOpenError(text, AVERROR_INVALIDDATA, false), AVERROR_INVALIDDATA);
  // Same file and code as above: the last argument alone makes it a header error.
  EXPECT_EQ(ClassifyOpenError(text, AVERROR_INVALIDDATA, true), AVERROR(EINVAL));
  EXPECT_EQ(ClassifyOpenError(mp4, AVERROR_INVALIDDATA, false), AVERROR(EINVAL));
  // Codes other than invalid data pass through, even for a recognisable file.
  EXPECT_EQ(ClassifyOpenError(mp4, AVERROR(ENOENT), false), AVERROR(ENOENT));
}
