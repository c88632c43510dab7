/*
 * Checks the functions that turn numbers and strings into the probe's display text, with fixed
 * inputs and no media file. Most cases sit on a limit, where an off-by-one would show. Only the
 * local time test touches process state, the TZ variable, and it restores it.
 */
#include <gtest/gtest.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

#include "probe/ProbeTexts.h"

using namespace marvo::probe;

// -21333 is the hard case: its whole seconds are 0, which carries no sign, so the minus has to be
// written separately.
TEST(ProbeTexts, SecondsKeepTheSignInFront) {
  EXPECT_EQ(FormatSeconds(1429089), "1.429089");
  EXPECT_EQ(FormatSeconds(0), "0.000000");
  EXPECT_EQ(FormatSeconds(-21333), "-0.021333");
  EXPECT_EQ(FormatSeconds(-1500000), "-1.500000");
}

TEST(ProbeTexts, FileSizeLimitsBelongToTheLowerUnit) {
  // A unit starts only above its limit: 1024 stays in bytes, and 1025 / 1024 = 1.001 becomes "1.00
  // KB". The last case is 5 GB plus half of one.
  const struct {
    int64_t Bytes;
    const char *Text;
  } cases[] = {
      {-1, "-1 Byte"},
      {0, "0 Byte"},
      {1024, "1024 Byte"},
      {1025, "1.00 KB"},
      {1048576, "1024.00 KB"},
      {1048577, "1.00 MB"},
      {1073741824, "1024.00 MB"},
      {1073741825, "1.00 GB"},
      {5LL * 1073741824 + 536870912, "5.50 GB"},
  };
  for (const auto &c : cases) EXPECT_EQ(FormatFileSize(c.Bytes), c.Text) << c.Bytes;
}

TEST(ProbeTexts, LimitTextNeverSplitsACharacter) {
  EXPECT_EQ(LimitText("abc", 3), "abc");
  EXPECT_EQ(LimitText("abcd", 3), "abc");
  // "中" is three bytes: a limit inside it drops the whole character.
  EXPECT_EQ(LimitText("a\xE4\xB8\xAD", 3), "a");
  // The limit counts bytes, and 1 + 3 = 4 just fits.
  EXPECT_EQ(LimitText("a\xE4\xB8\xAD", 4), "a\xE4\xB8\xAD");
}

TEST(ProbeTexts, LocalTimeFollowsTheTimeZone) {
  const char *saved = getenv("TZ");
  const std::string previous = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatLocalTime(1614834367), "2021-03-04 05:06:07");
  setenv("TZ", "CST-8", 1);  // a POSIX rule: UTC+8, no zone database needed
  tzset();
  EXPECT_EQ(FormatLocalTime(1614834367), "2021-03-04 13:06:07");
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
