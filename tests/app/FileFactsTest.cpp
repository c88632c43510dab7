/*
 * Checks the texts made from a file's facts: shortened paths, lengths given in microseconds, and
 * the audio codec picked out of a stream listing.
 */
#include "app/FileFacts.h"

#include <gtest/gtest.h>

namespace marvo {
namespace {

TEST(FileFacts, LongPathsAreShortenedKeepingTheirExtension) {
  const std::string path45 = "/home/user/videos/" + std::string(23, 'a') + ".mp4";
  ASSERT_EQ(path45.size(), 45u);
  EXPECT_EQ(ShortenedPath(path45, 45, 40), path45);
  const std::string path46 = path45 + "x";
  // 46 characters exceed the limit of 45, so the first 40 stay, followed by two dots, the
  // extension with its own dot and two spaces.
  EXPECT_EQ(ShortenedPath(path46, 45, 40), path46.substr(0, 40) + "...mp4x  ");
  // Characters, not bytes: a Chinese name is cut between characters.
  const std::string chinese = "/视频/" + std::string(60, 'b') + "家庭录像.mkv";
  EXPECT_EQ(ShortenedPath(chinese, 50, 3), "/视频...mkv  ");
  EXPECT_EQ(ShortenedPath("/tmp/" + std::string(60, 'c'), 50, 5), "/tmp/..  ");
}

TEST(FileFacts, LengthsInSecondsAndMilliseconds) {
  EXPECT_EQ(LengthText(3'040'000), "3.040 Second");
  EXPECT_EQ(LengthText(999), "0.000 Second");
  EXPECT_EQ(LengthText(-1), "0.000 Second");
  // The rest below a millisecond is cut off, not rounded: 61,234,567 gives 61.234, not 61.235.
  EXPECT_EQ(SecondsText(61'234'567), "61.234");
}

TEST(FileFacts, AudioCodecIsTheWordsBeforeTheFirstComma) {
  const std::string text =
      "Input #0, mp3, from 'a.mp3':\r\n  Duration: 00:00:05.04\r\n"
      "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\r\n";
  EXPECT_EQ(AudioCodecFromInfoText(text), "mp3");
  EXPECT_EQ(AudioCodecFromInfoText("  Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz\r\n"),
            "aac (LC) (mp4a / 0x6134706D)");
  EXPECT_EQ(AudioCodecFromInfoText("  Stream #0:0: Video: h264, yuv420p\r\n"), "");
  // Without a comma the codec ends with its line; searching on would run into the video line,
  // whose comma comes later.
  EXPECT_EQ(AudioCodecFromInfoText("  Stream #0:1: Audio: pcm_s16le\r\n  Stream #0:2: Video: h264, yuv420p\r\n"),
            "pcm_s16le");
}

}  // namespace
}  // namespace marvo
