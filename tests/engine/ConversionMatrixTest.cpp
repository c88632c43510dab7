// Whole conversions from the kinds of input people bring into the targets of the output profiles,
// checked with ffprobe: streams, codecs, sizes, rates and durations.

#include <cmath>
#include <functional>

#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

struct TSource {
  const char *Name;
  // Called inside the test, so building this table at program start creates no media.
  std::function<std::string()> Path;
  bool HasVideo;
};

const TSource Sources[] = {
    {"h264_aac.mkv", H264AacMkv, true}, {"mpeg4_mp3.avi", Mpeg4Mp3Avi, true}, {"mjpeg_pcm.mov", MjpegPcmMov, true},
    {"mpeg2_mp2.ts", Mpeg2Mp2Ts, true}, {"audio.mp3", Mp3Audio, false},       {"pcm.wav", PcmWav, false},
};

struct TTarget {
  const char *Name;  // also the output file name
  TOptionList Options;
  const char *VideoCodec;  // nullptr = audio-only target
  int Width;
  int Height;
  // Also sets the expected picture count: 29.97 gives 59.94 for two seconds, so 58 to 61 pictures
  // pass. Not read when VideoCodec is null.
  double FrameRate;
  const char *AudioCodec;
  int SampleRate;
  int Channels;
  // Samples the output may differ by: two encoded audio frames (the last one is padded) and the
  // encoder's priming samples in front of the sound.
  int AudioSlackSamples;
};

// AAC frames hold 1024 samples, so this is 3072 samples: about 0.07 s at 44100 Hz, but 0.384 s at
// 8000 Hz.
constexpr int AacSlack = 2 * 1024 + 1024;
// MP3 frames hold 1152 samples at these rates; the sum is 3409 samples, about 0.077 s at 44100 Hz.
constexpr int Mp3Slack = 2 * 1152 + 1105;

// Must stay above Targets: that table reads it through Join during dynamic initialisation, which
// follows the order of definition within a file.
const TOptionList Aac128 = {{"acodec", "aac"}, {"ar", "44100"}, {"ac", "2"}, {"ab", "128k"}};

// The first list is taken by value, so the shared second list is left unchanged and the order is
// first list, then second.
TOptionList Join(TOptionList a, const TOptionList &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The expected codec is the name ffprobe reports, not the encoder asked for: libx264 is checked as
// h264, libxvid as mpeg4 and libmp3lame as mp3. A target without a video codec also passes "vn",
// since it is fed the sources with pictures too.
const TTarget Targets[] = {
    {"mpeg4.mp4", Join({{"vcodec", "mpeg4"}, {"s", "320x240"}, {"r", "29.97"}, {"b", "768k"}}, Aac128), "mpeg4", 320,
     240, 29.97, "aac", 44100, 2, AacSlack},
    {"h264.m4v", Join({{"f", "ipod"}, {"vcodec", "libx264"}, {"s", "320x240"}, {"r", "25"}, {"b", "768k"}}, Aac128),
     "h264", 320, 240, 25, "aac", 44100, 2, AacSlack},
    {"psp.mp4",
     {{"f", "psp"},
      {"vcodec", "mpeg4"},
      {"s", "368x208"},
      {"r", "29.97"},
      {"b", "768k"},
      {"acodec", "aac"},
      {"ar", "48000"},
      {"ac", "2"},
      {"ab", "128k"}},
     "mpeg4",
     368,
     208,
     29.97,
     "aac",
     48000,
     2,
     AacSlack},
    {"h264.mov", Join({{"vcodec", "libx264"}, {"s", "640x480"}, {"r", "30"}, {"b", "1000k"}}, Aac128), "h264", 640, 480,
     30, "aac", 44100, 2, AacSlack},
    {"xvid.avi",
     {{"vcodec", "libxvid"},
      {"s", "320x240"},
      {"r", "25"},
      {"b", "768k"},
      {"acodec", "libmp3lame"},
      {"ar", "44100"},
      {"ac", "2"},
      {"ab", "128k"}},
     "mpeg4",
     320,
     240,
     25,
     "mp3",
     44100,
     2,
     Mp3Slack},
    {"mpeg4.avi",
     {{"vcodec", "mpeg4"},
      {"s", "480x360"},
      {"r", "24"},
      {"b", "1000k"},
      {"acodec", "libmp3lame"},
      {"ar", "48000"},
      {"ac", "2"},
      {"ab", "128k"}},
     "mpeg4",
     480,
     360,
     24,
     "mp3",
     48000,
     2,
     Mp3Slack},
    {"h263.3gp",
     {{"vcodec", "h263"},
      {"s", "176x144"},
      {"r", "15"},
      {"b", "128k"},
      {"acodec", "aac"},
      {"ar", "8000"},
      {"ac", "1"},
      {"ab", "12k"}},
     "h263",
     176,
     144,
     15,
     "aac",
     8000,
     1,
     AacSlack},
    {"mpeg1.mpg",
     {{"vcodec", "mpeg1video"},
      {"s", "352x288"},
      {"r", "25"},
      {"b", "1150k"},
      {"acodec", "mp2"},
      {"ar", "44100"},
      {"ac", "2"},
      {"ab", "224k"}},
     "mpeg1video",
     352,
     288,
     25,
     "mp2",
     44100,
     2,
     2 * 1152},
    {"audio.mp3",
     {{"vn", "1"}, {"acodec", "libmp3lame"}, {"ar", "44100"}, {"ac", "2"}, {"ab", "128k"}},
     nullptr,
     0,
     0,
     0,
     "mp3",
     44100,
     2,
     Mp3Slack},
    {"adts.aac",
     {{"vn", "1"}, {"acodec", "aac"}, {"ar", "44100"}, {"ac", "2"}, {"ab", "128k"}},
     nullptr,
     0,
     0,
     0,
     "aac",
     44100,
     2,
     AacSlack},
    {"audio.m4a",
     {{"vn", "1"}, {"acodec", "aac"}, {"ar", "22050"}, {"ac", "1"}, {"ab", "64k"}},
     nullptr,
     0,
     0,
     0,
     "aac",
     22050,
     1,
     AacSlack},
};

// A missing key gives -1, which matches none of the expected values, so the check fails with a
// readable message where at() would throw.
int IntKey(const std::map<std::string, std::string> &keys, const char *key) {
  const auto it = keys.find(key);
  return it != keys.end() ? std::atoi(it->second.c_str()) : -1;
}

class ConversionMatrixTest : public TranscodeTest, public testing::WithParamInterface<TTarget> {};

}  // namespace

// Runs once per target and loops over the sources inside. A failed ASSERT leaves the function, so
// the remaining sources of that target are then not tried; a failed EXPECT lets the loop go on.
TEST_P(ConversionMatrixTest, EveryInputKindConvertsIntoTheTarget) {
  const TTarget &target = GetParam();
  for (const TSource &source : Sources) {
    // Sound alone cannot fill a video target, so those take the four sources with pictures while
    // audio-only targets take all six.
    if (target.VideoCodec && !source.HasVideo) continue;
    SCOPED_TRACE(std::string(source.Name) + " -> " + target.Name);
    // The fixture's SetUp runs once per target, so every further source needs its own restart.
    Restart();
    const std::string input = source.Path();
    Input(input);
    const std::string output = Output(target.Name, target.Options);
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(Engine->Finished);

    const TProbeResult in = Probe(input);
    // ffprobe reports nb_read_frames only when it is asked to count frames, and the picture check
    // below reads that key.
    const TProbeResult out = Probe(output, true);
    ASSERT_TRUE(out.Ok);
    const double sourceSeconds = Seconds(in.Format);
    ASSERT_EQ(out.CountStreams("video"), target.VideoCodec ? 1 : 0);
    ASSERT_EQ(out.CountStreams("audio"), 1);
    if (target.VideoCodec) {
      const auto &video = *out.Stream("video");
      EXPECT_EQ(video.at("codec_name"), target.VideoCodec);
      EXPECT_EQ(IntKey(video, "width"), target.Width);
      EXPECT_EQ(IntKey(video, "height"), target.Height);
      // Two seconds of pictures at the output rate. The synchronisation lets the output run up to
      // 1.1 frames ahead of the input before it drops a picture, and the AVI input starts with a
      // gap of one frame, so two frames of slack.
      EXPECT_NEAR(IntKey(video, "nb_read_frames"), 2.0 * target.FrameRate, 2.0);
    }
    const auto &audio = *out.Stream("audio");
    EXPECT_EQ(audio.at("codec_name"), target.AudioCodec);
    EXPECT_EQ(IntKey(audio, "sample_rate"), target.SampleRate);
    EXPECT_EQ(IntKey(audio, "channels"), target.Channels);
    // Prefers the stream's own duration and falls back to the container's when the stream yields
    // no positive one.
    const double audioSeconds = Seconds(audio) > 0 ? Seconds(audio) : Seconds(out.Format);
    // The slack is counted in samples and divided by the output rate: 3072 / 22050 allows about
    // 0.14 s for audio.m4a.
    EXPECT_NEAR(audioSeconds, sourceSeconds, static_cast<double>(target.AudioSlackSamples) / target.SampleRate);
  }
}

INSTANTIATE_TEST_SUITE_P(ProfileTargets, ConversionMatrixTest, testing::ValuesIn(Targets),
                         [](const testing::TestParamInfo<TTarget> &info) {
                           // Test names may not contain dots, so "mpeg4.mp4" becomes "mpeg4_mp4".
                           // Names must also be unique, which keeping the extension ensures for
                           // "mpeg4.mp4" and "mpeg4.avi".
                           std::string name = info.param.Name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
