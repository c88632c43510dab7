// The audio output path through whole conversions: the volume rule, resampling and channel
// changes, sample-format conversion with the encoder's frame size, and keeping the sound in step
// with the input clock (silence, discarding, drift compensation).

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// 44.1 kHz stereo sine next to 2 s of video; the sound starts 0.5 s after the picture.
std::string LateAudioMkv() {
  // The offset applies only to the input named after it, the sine. Its 1.5 seconds then run from
  // 0.5 to 2, so sound and picture end together.
  return Fixture("ap_late.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -itsoffset 0.5 -f lavfi "
                 "-i sine=frequency=440:duration=1.5 -c:v mpeg4 -c:a pcm_s16le -ar 44100 -ac 2");
}

// As LateAudioMkv, and from 1 s on the sound's time stamps are 0.05 s (2205 samples) later.
std::string LateAudioWithDriftMkv() {
  // The backslash keeps the comma inside gte from being read as the separator between two filters.
  // The comparison yields 1 from the first second on, and dividing by TB turns 0.05 seconds into
  // time stamp units. Only the stamps move; no samples are added.
  return Fixture("ap_late_drift.mkv",
                 "-f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -itsoffset 0.5 -f lavfi "
                 "-i sine=frequency=440:duration=1.5 -af \"asetpts=PTS+gte(T\\,1)*0.05/TB\" -c:v mpeg4 "
                 "-c:a pcm_s16le -ar 44100 -ac 2");
}

// Rises from below -500 to above +500 per second in the first channel, between the first and the
// last rise; the margin keeps coding noise around zero from counting.
double Frequency(const std::vector<short> &samples, int channels, int rate) {
  // Keeps an empty decode or a missing channel count from reaching the loop, whose step would be
  // 0.
  if (samples.empty() || channels <= 0) return 0;
  int rises = 0;
  size_t first = 0;
  size_t last = 0;
  bool low = false;
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels)) {
    if (samples[i] < -500) low = true;
    if (low && samples[i] > 500) {
      if (rises++ == 0) first = i;
      last = i;
      low = false;
    }
  }
  // A single rise spans no period, and the distance below would be 0.
  if (rises < 2) return 0;
  // Between n rises lie n - 1 periods. Positions count interleaved values, hence the factor for
  // channels: 11 rises over 2182 values of 48 kHz stereo give 10 x 48000 x 2 / 2182, about 440 Hz.
  return (rises - 1) * static_cast<double>(rate) * channels / static_cast<double>(last - first);
}

int Peak(const std::vector<short> &samples) {
  int peak = 0;
  // Widening to int first lets the lowest sample, -32768, count as 32768, one more than a short
  // can hold.
  for (short s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Samples per channel before the sound starts.
size_t LeadingSilence(const std::vector<short> &samples, int channels) {
  // Walks over the values of all channels and stops at the first one of 100 or more, then converts
  // to a count per channel. A buffer that is quiet throughout returns its full length. The channel
  // count must not be 0.
  size_t i = 0;
  while (i < samples.size() && std::abs(static_cast<int>(samples[i])) < 100) ++i;
  return i / static_cast<size_t>(channels);
}

class AudioPathTest : public TranscodeTest {};

}  // namespace

TEST_F(AudioPathTest, VolumeScalesEverySampleAndClips) {
  int channels = 0;
  int rate = 0;
  const std::vector<short> source = DecodeAudioS16(PcmWav(), channels, rate);
  ASSERT_FALSE(source.empty());
  ASSERT_GT(Peak(source), 1000);
  // The scale is in 256ths: 128 halves, 512 doubles and 4096 multiplies by 16, which is enough to
  // reach clipping.
  for (const int volume : {128, 512, 4096}) {
    SCOPED_TRACE(volume);
    // Rows start from a fresh state; the order is Restart, Input, Output and then Run, whose empty
    // result means no error.
    Restart();
    Input(PcmWav());
    const std::string output = Output("volume.wav", {{"vol", std::to_string(volume)}, {"acodec", "pcm_s16le"}});
    ASSERT_EQ(Run(), "");
    int outChannels = 0;
    int outRate = 0;
    const std::vector<short> scaled = DecodeAudioS16(output, outChannels, outRate);
    EXPECT_EQ(outChannels, 2);
    EXPECT_EQ(outRate, 48000);
    // The samples are compared one to one below, which works only if nothing was resampled or
    // dropped.
    ASSERT_EQ(scaled.size(), source.size());
    size_t wrong = 0;
    // Adding 128 before the shift rounds to nearest: 1001 at volume 128 gives 128256 / 256 = 501,
    // not 500. At 4096 a sample of 2049 would become 32784 and is held at 32767.
    for (size_t i = 0; i < source.size(); ++i)
      if (scaled[i] != std::clamp((source[i] * volume + 128) >> 8, -32768, 32767)) ++wrong;
    EXPECT_EQ(wrong, 0u);
    if (volume == 4096) {
      EXPECT_EQ(Peak(scaled), 32768);
    }
  }
}

TEST_F(AudioPathTest, RateChannelsAndSampleFormatFollowTheEncoder) {
  struct TCase {
    const char *Name;
    TOptionList Options;
    int Channels;
    int Rate;
    const char *Codec;
    size_t FrameSize;  // the encoder's, for the length tolerance
  };
  // The rows separate the steps of the path: rate and channels together, channels alone, format
  // alone, then combinations. FrameSize matters because an encoder with fixed frames can lengthen
  // the end of the sound.
  const std::vector<TCase> cases = {
      {"resampled to mono PCM", {{"ar", "22050"}, {"ac", "1"}, {"acodec", "pcm_s16le"}}, 1, 22050, "pcm_s16le", 64},
      {"mono at the same rate, MP2 frames", {{"ac", "1"}, {"acodec", "mp2"}}, 1, 48000, "mp2", 1152},
      {"unchanged samples into MP2 frames", {{"acodec", "mp2"}}, 2, 48000, "mp2", 1152},
      {"only the sample format changes", {{"acodec", "aac"}}, 2, 48000, "aac", 1024},
      {"rate and format change", {{"ar", "44100"}, {"acodec", "aac"}}, 2, 44100, "aac", 1024},
      {"planar float to MP3 frames", {{"ar", "32000"}, {"acodec", "libmp3lame"}}, 2, 32000, "mp3", 1152},
  };
  int sourceChannels = 0;
  int sourceRate = 0;
  const int sourcePeak = Peak(DecodeAudioS16(PcmWav(), sourceChannels, sourceRate));
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(PcmWav());
    const std::string output =
        Output(std::string("converted.") + (std::string(c.Codec) == "aac" ? "m4a" : "mkv"), c.Options);
    ASSERT_EQ(Run(), "");
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(Codecs(probe), c.Codec);
    int channels = 0;
    int rate = 0;
    const std::vector<short> samples = DecodeAudioS16(output, channels, rate);
    EXPECT_EQ(channels, c.Channels);
    EXPECT_EQ(rate, c.Rate);
    // One second of sound, give or take the encoder's last frame.
    const double perChannel = static_cast<double>(samples.size()) / std::max(channels, 1);
    // For MP2 at 48 kHz this allows 1152 + 64 = 1216 samples either way. The divisor above is at
    // least 1, so a failed decode gives a failed check and not a division by zero.
    EXPECT_NEAR(perChannel, c.Rate, c.FrameSize + 64.0);
    // Pitch shows faults the length can hide, such as samples read with the wrong channel count or
    // rate. The peak check after it catches a wrong scale between sample formats.
    EXPECT_NEAR(Frequency(samples, channels, rate), 440.0, 6.0);
    EXPECT_NEAR(Peak(samples), sourcePeak, sourcePeak / 8);
  }
}

TEST_F(AudioPathTest, ResynchronisationAddsSilenceForALateStartOnlyWhenAsked) {
  struct TCase {
    const char *Sync;
    size_t MinSilence;
    size_t MaxSilence;
  };
  // Half a second at 44100 Hz is 22050 samples, give or take 500. With sync off the sound must
  // begin almost at once.
  for (const TCase &c : {TCase{"0", 0, 200}, TCase{"1", 22050 - 500, 22050 + 500}}) {
    SCOPED_TRACE(c.Sync);
    Restart();
    Input(LateAudioMkv());
    const std::string output =
        Output("late.wav", {{"vn", "1"}, {"async", c.Sync}, {"v", "3"}, {"acodec", "pcm_s16le"}});
    ASSERT_EQ(Run(), "");
    int channels = 0;
    int rate = 0;
    const std::vector<short> samples = DecodeAudioS16(output, channels, rate);
    ASSERT_EQ(channels, 2);
    const size_t silence = LeadingSilence(samples, channels);
    EXPECT_GE(silence, c.MinSilence);
    EXPECT_LE(silence, c.MaxSilence);
    int added = 0;
    // Counts log lines by their beginning and a later part, so the number of samples in between is
    // not fixed. The gap must be filled in one piece, not in many small ones.
    for (const auto &line : EngineLog)
      if (line.second.rfind("adding ", 0) == 0 && line.second.find(" audio samples of silence") != std::string::npos)
        ++added;
    EXPECT_EQ(added, c.Sync[0] == '1' ? 1 : 0);
  }
}

TEST_F(AudioPathTest, SmallDriftIsCompensatedInsideTheResamplerWithinTheLimit) {
  struct TCase {
    const char *Sync;
    bool Compensates;
  };
  // The same drifting source runs with both values; only the larger one leaves room for
  // compensation.
  for (const TCase &c : {TCase{"1", false}, TCase{"100", true}}) {
    SCOPED_TRACE(c.Sync);
    Restart();
    Input(LateAudioWithDriftMkv());
    const std::string output =
        Output("drift.wav", {{"vn", "1"}, {"async", c.Sync}, {"v", "3"}, {"acodec", "pcm_s16le"}});
    ASSERT_EQ(Run(), "");
    int compensations = 0;
    int silences = 0;
    for (const auto &line : EngineLog) {
      const std::string &text = line.second;
      if (text.rfind("adding ", 0) == 0) ++silences;
      const size_t at = text.find(" compensation:");
      // Other log lines are skipped, including drift messages that carry no compensation value.
      if (text.rfind("compensating audio timestamp drift:", 0) != 0 || at == std::string::npos) continue;
      ++compensations;
      // 14 is the length of " compensation:", so atoi starts right at the number. Its size must
      // stay within the 100 given as the sync option.
      EXPECT_LE(std::abs(std::atoi(text.c_str() + at + 14)), 100) << text;
      EXPECT_NE(text.find(" in:44100"), std::string::npos) << text;
    }
    // The late start is always made up with silence; the later 0.05 s is below the threshold.
    EXPECT_EQ(silences, 1);
    if (c.Compensates) {
      EXPECT_GT(compensations, 0);
    } else {
      EXPECT_EQ(compensations, 0);
    }
    int channels = 0;
    int rate = 0;
    const std::vector<short> samples = DecodeAudioS16(output, channels, rate);
    // Stretching or squeezing the sound to follow the clock must not audibly change its pitch, so
    // 440 Hz has to hold in both rows.
    EXPECT_NEAR(Frequency(samples, channels, rate), 440.0, 6.0);
  }
}
