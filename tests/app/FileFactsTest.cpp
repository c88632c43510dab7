/*
 * Checks the texts that describe a media file: shortened paths, lengths, codec names, bit rates,
 * containers and the facts of each stream. Most tests pass fixed values straight to the formatting
 * functions. The last one goes the whole way: fixtures are made with the ffmpeg tool, loaded by
 * TCustomAVProbe, turned into a list by StreamFactsOf and then formatted, which needs the engine
 * libraries loaded first.
 */
#include "app/FileFacts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "medialib/LibraryLoader.h"
#include "probe/CustomAVProbe.h"
#include "probe/StreamFacts.h"
#include "support/TestSupport.h"

namespace marvo {
namespace {

// The second argument is the longest length left alone, the third how many characters to keep. A
// longer path becomes those characters, two dots, the extension with its own dot and two spaces:
// 46 characters against a limit of 45 give the first 40 and "...mp4x  ".
TEST(FileFacts, LongPathsAreShortenedKeepingTheirExtension) {
  const std::string path45 = "/home/user/videos/" + std::string(23, 'a') + ".mp4";
  ASSERT_EQ(path45.size(), 45u);
  EXPECT_EQ(ShortenedPath(path45, 45, 40), path45);
  const std::string path46 = path45 + "x";
  EXPECT_EQ(ShortenedPath(path46, 45, 40), path46.substr(0, 40) + "...mp4x  ");
  // Characters, not bytes: a Chinese name is cut between characters.
  const std::string chinese = "/视频/" + std::string(60, 'b') + "家庭录像.mkv";
  // Three characters are "/视频". Three bytes would end in the middle of 视, as it takes three bytes
  // by itself after the slash.
  EXPECT_EQ(ShortenedPath(chinese, 50, 3), "/视频...mkv  ");
  EXPECT_EQ(ShortenedPath("/tmp/" + std::string(60, 'c'), 50, 5), "/tmp/..  ");
}

// Lengths are in microseconds and are cut, not rounded, to milliseconds: 999 gives 0.000 and
// 61'234'567 gives 61.234, not 61.235. A negative length counts as zero.
TEST(FileFacts, LengthsInSecondsAndMilliseconds) {
  EXPECT_EQ(LengthText(3'040'000), "3.040 Second");
  EXPECT_EQ(LengthText(999), "0.000 Second");
  EXPECT_EQ(LengthText(-1), "0.000 Second");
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
  // With no comma on the audio line the name has to end at the line break; otherwise it would run
  // on to the comma after h264 in the next stream.
  EXPECT_EQ(AudioCodecFromInfoText("  Stream #0:1: Audio: pcm_s16le\r\n  Stream #0:2: Video: h264, yuv420p\r\n"),
            "pcm_s16le");
}

}  // namespace
}  // namespace marvo

namespace marvo {
namespace {

TEST(FileFacts, BitRatesInTheUnitPeopleRead) {
  // Rates are rounded, unlike lengths: 127'600 becomes 128 kb/s. Megabits keep one decimal at 12.3
  // but none at 150.
  const std::pair<int64_t, const char *> cases[] = {
      {0, ""},
      {850, "850 b/s"},
      {127'600, "128 kb/s"},
      {999'400, "999 kb/s"},
      {12'297'668, "12.3 Mb/s"},
      {150'000'000, "150 Mb/s"},
  };
  for (const auto &[rate, text] : cases) EXPECT_EQ(BitRateUnits(rate), text) << rate;
  EXPECT_EQ(ContainerText("matroska,webm", "Matroska / WebM"), "Matroska / WebM (matroska,webm)");
  EXPECT_EQ(ContainerText("mp3", ""), "mp3");
}

// Files as users have them, made by the ffmpeg tool, read by the probe: every stream with its codec
// (profile, depth, HDR kind), picture size and shape, rate, language and title.
TEST(FileFacts, EveryStreamOfRealFilesIsDescribed) {
  ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError();
  const std::string srt = test::FixtureFolder() + "/facts_subtitles.srt";
  // Written before the table below is built, because the first fixture takes this file as its
  // subtitle input.
  std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n";
  struct TStream {
    TStreamFacts::TKind Kind;
    const char *Codec;
    const char *Size;
    const char *Rate;
    const char *LanguageAndTitle;
    // Only whether a rate is known is compared, not its value.
    bool HasBitRate;
  };
  struct TCase {
    std::string File;
    std::vector<TStream> Streams;
  };
  using K = TStreamFacts::TKind;
  // The fixtures are made while this table is filled. Some expected texts follow from the
  // commands: 30000/1001 frames a second is 29.97, and 720x576 with pixels of 16:15 is 1.25 times
  // 16/15, a 4:3 picture. Opus shows 48000 Hz although the tone is made at 44100, since Opus does
  // not code at that rate.
  const TCase cases[] = {
      {test::Fixture("facts_tracks.mkv",
                     "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                     "-f lavfi -i sine=frequency=660:duration=1 -i " +
                         test::ShellQuote(srt) +
                         " -map 0 -map 1 -map 2 -map 3 -c:v libx264 -profile:v high -threads 1 -c:a:0 aac -ac:a:0 2 "
                         "-c:a:1 libopus -c:s subrip -metadata:s:a:0 language=eng -metadata:s:a:0 title=Main "
                         "-metadata:s:a:1 language=fre -metadata:s:a:1 title=Commentary -metadata:s:s:0 language=ger"),
       {{K::Video, "H.264 High, 8 bit", "320x240", "25 fps", "", false},
        {K::Audio, "AAC LC", "", "44100 Hz, stereo", "eng, Main", false},
        {K::Audio, "Opus", "", "48000 Hz, mono", "fre, Commentary", false},
        {K::Subtitle, "SubRip", "", "", "ger", false}}},
      {test::Fixture("facts_hdr_hevc10.mp4",
                     "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=1 -pix_fmt yuv420p10le -c:v libx265 "
                     "-x265-params pools=none:frame-threads=1:log-level=error -color_primaries bt2020 "
                     "-color_trc smpte2084 -colorspace bt2020nc"),
       {{K::Video, "HEVC Main 10, 10 bit, HDR PQ", "320x240", "29.97 fps", "", true}}},
      {test::Fixture("facts_hlg_anamorphic.mkv",
                     "-f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -vf setsar=16/15 -pix_fmt yuv420p10le "
                     "-c:v libx265 -x265-params pools=none:frame-threads=1:log-level=error -color_primaries bt2020 "
                     "-color_trc arib-std-b67 -colorspace bt2020nc"),
       {{K::Video, "HEVC Main 10, 10 bit, HDR HLG", "720x576, SAR 16:15, DAR 4:3", "25 fps", "", false}}},
      {test::Fixture("facts_song_cover.mp3",
                     "-f lavfi -i sine=duration=2 -f lavfi -i color=red:size=300x300:duration=0.04 -map 0 -map 1 "
                     "-c:a libmp3lame -b:a 128k -c:v mjpeg -frames:v 1 -disposition:v attached_pic "
                     "-id3v2_version 3 -metadata:s:v title=Cover"),
       {{K::Audio, "MP3", "", "44100 Hz, mono", "", true},
        {K::Cover, "MJPEG Baseline, 8 bit", "300x300", "", "Cover", false}}},
      {test::Fixture("facts_flac24.flac", "-f lavfi -i sine=duration=1 -c:a flac -sample_fmt s32 -ac 2"),
       {{K::Audio, "FLAC, 24 bit", "", "44100 Hz, stereo", "", false}}},
  };
  for (const TCase &c : cases) {
    ASSERT_FALSE(c.File.empty());
    TCustomAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(c.File)) << probe.LastError();
    const std::vector<TStreamFacts> streams = StreamFactsOf(probe);
    // Has to stop the test on a mismatch, as the loop indexes the expected streams by the position
    // of the found ones.
    ASSERT_EQ(streams.size(), c.Streams.size()) << c.File;
    for (size_t i = 0; i < streams.size(); ++i) {
      const TStream &expected = c.Streams[i];
      const TStreamFacts &stream = streams[i];
      SCOPED_TRACE(c.File + " stream " + std::to_string(i));
      EXPECT_EQ(stream.Index, static_cast<int>(i));
      EXPECT_EQ(stream.Kind, expected.Kind);
      EXPECT_EQ(CodecText(stream), expected.Codec);
      EXPECT_EQ(PictureSizeText(stream), expected.Size);
      EXPECT_EQ(StreamRateText(stream), expected.Rate);
      EXPECT_EQ(LanguageAndTitle(stream), expected.LanguageAndTitle);
      EXPECT_EQ(stream.BitRate > 0, expected.HasBitRate) << stream.BitRate;
      // An unknown rate is skipped because BitRateUnits gives an empty text for 0, without a unit
      // to find.
      if (stream.BitRate > 0) {
        EXPECT_NE(BitRateUnits(stream.BitRate).find("b/s"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace marvo
