#include <gtest/gtest.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/EngineText.h"

using namespace marvo;

TEST(EngineTextTest, FormatDuration) {
  EXPECT_EQ(FormatDuration(0), "00:00:00.000");
  EXPECT_EQ(FormatDuration(3723456789), "01:02:03.456");
  EXPECT_EQ(FormatDuration(360000000000LL), "100:00:00.000");  // hours are not limited to a day
  EXPECT_EQ(FormatDuration(999), "00:00:00.000");
}

TEST(EngineTextTest, OpenErrorTextByMeaning) {
  struct TCase {
    int Code;
    const char *Text;
  };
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
  EXPECT_EQ(OpenErrorText("100%s.avi", AVERROR(ENOENT)), "100%s.avi: no such file or directory");
}

TEST(EngineTextTest, SplitFirst) {
  struct TCase {
    const char *Text, *Separator;
    bool Remove;
    const char *Head, *Rest;
  };
  const TCase cases[] = {
      {"name=value=x", "=", true, "name", "value=x"}, {"name=value", "=", false, "name", "name=value"},
      {"noseparator", "=", true, "noseparator", ""},  {"noseparator", "=", false, "noseparator", "noseparator"},
      {"a, b, c", ", ", true, "a", "b, c"},           {"=x", "=", true, "", "x"},
  };
  for (const TCase &c : cases) {
    std::string text = c.Text;
    std::string head = "stale";
    SplitFirst(text, c.Separator, c.Remove, head);
    EXPECT_EQ(head, c.Head) << c.Text;
    EXPECT_EQ(text, c.Rest) << c.Text;
  }
}
