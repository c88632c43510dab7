// Sound as users' files have it, through the real marvoconv: lossless targets give back every
// sample of a 24-bit or 16-bit source, encoders get a rate and layout they take when the source's
// is not one of theirs, and options given after a profile reach every sound track it keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// Music-like sound: pink noise under a tone, never a pure sine (whose decoded form hides depth
// and rounding faults).
std::string PinkAndTone(int rate, const std::string &layout) {
  return "-filter_complex \"anoisesrc=color=pink:amplitude=0.3:duration=3:sample_rate=" + std::to_string(rate) +
         ":seed=7,aformat=channel_layouts=" + layout +
         "[n];sine=frequency=440:duration=3:sample_rate=" + std::to_string(rate) +
         ",aformat=channel_layouts=" + layout + "[s];[n][s]amix=2:normalize=0\"";
}

// The PCM of the first sound track decoded at `format` (pcm_s16le, pcm_s32le), as an md5 text.
std::string PcmMd5(const std::string &path, const std::string &format) {
  std::string output;
  if (RunCommand("ffmpeg -nostdin -v error -i " + Q(path) + " -map 0:a:0 -c:a " + format + " -f md5 - 2>&1", &output) !=
      0)
    return "failed: " + output;
  return output;
}

std::string Value(const TProbeResult &probe, const std::string &key) {
  const auto *stream = probe.Stream("audio");
  if (!stream) return "(no sound)";
  const auto it = stream->find(key);
  return it == stream->end() ? "" : it->second;
}

// Seconds of sound the first track decodes to.
double DecodedSeconds(const std::string &path) {
  int channels = 0, rate = 0;
  const std::vector<short> samples = DecodeAudioS16(path, channels, rate);
  if (channels <= 0 || rate <= 0) return 0;
  return static_cast<double>(samples.size()) / channels / rate;
}

class SoundTargetsTest : public ::testing::Test {
 protected:
  // Converts `source` with `args` into a fresh folder and gives the one output made there.
  std::string Convert(const std::string &args, const std::string &source, TConvResult *result = nullptr) {
    TTempDir &out = FOut.emplace_back();
    const TConvResult r = FConv.Run(args + " -o " + Q(out.Path()) + " " + Q(source));
    if (result) *result = r;
    if (r.Status != 0) {
      ADD_FAILURE() << args << " " << source << ": " << r.Err;
      return "";
    }
    std::string listing;
    RunCommand("ls -A " + Q(out.Path()), &listing);
    return out.File(listing.substr(0, listing.find('\n')));
  }

  TMarvoConv FConv;
  std::list<TTempDir> FOut;
};

}  // namespace

TEST_F(SoundTargetsTest, LosslessTargetsGiveBackEverySampleOfTheSource) {
  struct TSource {
    std::string Path;
    const char *DecodedAs;  // the PCM format that holds every bit of the source
    const char *Bits;
  };
  const TSource sources[] = {
      {Fixture("sound_pink_tone_48k_stereo_3s_s24.flac", PinkAndTone(48000, "stereo") + " -c:a flac -sample_fmt s32"),
       "pcm_s32le", "24"},
      {Fixture("sound_pink_tone_48k_stereo_3s_s24.wav", PinkAndTone(48000, "stereo") + " -c:a pcm_s24le"), "pcm_s32le",
       "24"},
      {Fixture("sound_pink_tone_96k_stereo_3s_s24.wav", PinkAndTone(96000, "stereo") + " -c:a pcm_s24le"), "pcm_s32le",
       "24"},
      {Fixture("sound_pink_tone_44k_stereo_3s_s16.flac", PinkAndTone(44100, "stereo") + " -c:a flac -sample_fmt s16"),
       "pcm_s16le", "16"},
      {Fixture("sound_pink_tone_44k_mono_3s_s16.wav", PinkAndTone(44100, "mono") + " -c:a pcm_s16le"), "pcm_s16le", ""},
  };
  // The catalogue's lossless profile, and the lossless encoders a user can name after a profile.
  const char *const targets[] = {"-p 50", "-p raw --ext m4a --engine acodec=alac",
                                 "-p raw --ext wv --engine acodec=wavpack"};
  for (const TSource &source : sources) {
    ASSERT_FALSE(source.Path.empty());
    for (const char *target : targets) {
      SCOPED_TRACE(std::string(target) + " " + source.Path);
      const std::string output = Convert(target, source.Path);
      if (output.empty()) continue;
      EXPECT_EQ(PcmMd5(output, source.DecodedAs), PcmMd5(source.Path, source.DecodedAs));
      const TProbeResult probe = Probe(output);
      EXPECT_EQ(Value(probe, "sample_rate"), Value(Probe(source.Path), "sample_rate"));
      if (std::string(target) == "-p 50" && *source.Bits) {
        EXPECT_EQ(Value(probe, "bits_per_raw_sample"), source.Bits);
      }
    }
  }

  // A volume change or another rate is the user's choice to change the sound: the depth stays.
  const std::string deep = sources[0].Path;
  for (const char *change : {"--engine vol=128", "--engine ar=44100"}) {
    SCOPED_TRACE(change);
    const std::string output = Convert(std::string("-p 50 ") + change, deep);
    if (output.empty()) continue;
    EXPECT_NE(PcmMd5(output, "pcm_s32le"), PcmMd5(deep, "pcm_s32le"));
    EXPECT_EQ(Value(Probe(output), "bits_per_raw_sample"), "24");
    EXPECT_NEAR(DecodedSeconds(output), 3.0, 0.01);
  }
}

TEST_F(SoundTargetsTest, EncodersGetTheNearestRateAndLayoutTheyTake) {
  const std::string camera =
      Fixture("sound_pink_tone_11024_mono_3s.wav", PinkAndTone(11024, "mono") + " -c:a pcm_s16le");
  const std::string studio =
      Fixture("sound_pink_tone_96k_stereo_3s_s24_limits.wav", PinkAndTone(96000, "stereo") + " -c:a pcm_s24le");
  const std::string sideSurround =
      Fixture("sound_pink_tone_48k_51side_3s.ac3", PinkAndTone(48000, "5.1(side)") + " -c:a ac3");
  const std::string backSurround =
      Fixture("sound_pink_tone_48k_51_3s.wav", PinkAndTone(48000, "5.1") + " -c:a pcm_s16le");

  struct TCase {
    const char *Target;
    const std::string &Source;
    const char *Rate;
    const char *Layout;  // ffprobe's name; "" when the container names none (AAC 5.1(side) in MP4)
    const char *Channels;
  };
  // AAC and MP3 as source ("M4A AAC", "MP3 VBR"), Opus ("Opus Audio" at 48 kHz) and Vorbis named
  // after the raw profile.
  const TCase cases[] = {
      {"-p 53", camera, "11025", "mono", "1"},
      {"-p 53", studio, "96000", "stereo", "2"},
      {"-p 53", sideSurround, "48000", "", "6"},
      {"-p 52", camera, "11025", "mono", "1"},
      {"-p 52", studio, "48000", "stereo", "2"},
      {"-p 52", sideSurround, "48000", "stereo", "2"},
      {"-p 52", backSurround, "48000", "stereo", "2"},
      {"-p 51", camera, "48000", "mono", "1"},
      {"-p 51", studio, "48000", "stereo", "2"},
      {"-p 51", sideSurround, "48000", "5.1", "6"},
      {"-p 51", backSurround, "48000", "5.1", "6"},
      {"-p raw --ext ogg --engine acodec=libvorbis", camera, "11024", "mono", "1"},
      {"-p raw --ext ogg --engine acodec=libvorbis", sideSurround, "48000", "5.1", "6"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Target) + " " + c.Source);
    TConvResult r;
    const std::string output = Convert(std::string(c.Target) + " -v", c.Source, &r);
    if (output.empty()) continue;
    const TProbeResult probe = Probe(output);
    EXPECT_EQ(Value(probe, "sample_rate"), c.Rate);
    EXPECT_EQ(Value(probe, "channels"), c.Channels);
    if (*c.Layout) {
      EXPECT_EQ(Value(probe, "channel_layout"), c.Layout);
    }
    // Every sample of the source's 3 s is there, give or take the encoder's last frame (at most
    // 1152 samples, MP3's).
    EXPECT_NEAR(DecodedSeconds(output), 3.0, 0.01 + 1152.0 / std::stoi(c.Rate));
    // A change is said in the log.
    const std::string sourceRate = Value(Probe(c.Source), "sample_rate");
    if (sourceRate != c.Rate && std::string(c.Target) != "-p 51") {
      EXPECT_NE(r.Err.find("the sound is resampled to " + std::string(c.Rate) + " Hz"), std::string::npos) << r.Err;
    }
    if (std::string(c.Layout) == "stereo" && c.Source == sideSurround) {
      EXPECT_NE(r.Err.find("mixed down to stereo"), std::string::npos) << r.Err;
    }
  }
}

TEST_F(SoundTargetsTest, OptionsAfterTheProfileReachEverySoundTrack) {
  // A film with a 5.1 AC-3 track at 48 kHz and a mono MP2 commentary at 44.1 kHz.
  const std::string film =
      Fixture("sound_film_h264_ac3_51_48k_mp2_mono_44k_2s.mkv",
              "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i "
              "anoisesrc=color=pink:amplitude=0.3:duration=2:sample_rate=48000,aformat=channel_layouts=5.1 -f lavfi "
              "-i sine=frequency=300:duration=2:sample_rate=44100 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset "
              "ultrafast -c:a:0 ac3 -c:a:1 mp2 -ac:a:1 1");
  ASSERT_FALSE(film.empty());

  struct TCase {
    const char *Args;
    std::vector<std::string> Codecs;    // of the sound tracks, in order
    std::vector<std::string> Channels;  // of the sound tracks, in order
    std::vector<std::string> Rates;
    bool Noted;  // the settings a copied track cannot take are named
  };
  const TCase cases[] = {
      {"-p 42 --engine acodec=copy", {"ac3", "mp2"}, {"6", "1"}, {"48000", "44100"}, false},
      {"-p 42 --engine ac=2", {"aac", "aac"}, {"2", "2"}, {"48000", "44100"}, false},
      {"-p 42 --engine ar=32000 --engine ab=64000", {"aac", "aac"}, {"6", "1"}, {"32000", "32000"}, false},
      {"-p 42 --engine an=1", {}, {}, {}, false},
      // The copying profile converts when an encoder is named, each track from its own shape.
      {"-p 54 --engine acodec=aac", {"aac", "aac"}, {"6", "1"}, {"48000", "44100"}, false},
      {"-p 54 --engine ac=2", {"ac3", "mp2"}, {"6", "1"}, {"48000", "44100"}, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Args);
    TConvResult r;
    const std::string output = Convert(c.Args, film, &r);
    if (output.empty()) continue;
    const TProbeResult probe = Probe(output);
    std::vector<std::string> codecs, channels, rates;
    for (const auto &stream : probe.Streams) {
      if (stream.at("codec_type") != "audio") continue;
      codecs.push_back(stream.at("codec_name"));
      channels.push_back(stream.at("channels"));
      rates.push_back(stream.at("sample_rate"));
    }
    EXPECT_EQ(codecs, c.Codecs);
    EXPECT_EQ(channels, c.Channels);
    EXPECT_EQ(rates, c.Rates);
    EXPECT_EQ(probe.CountStreams("video"), 1);
    EXPECT_EQ(r.Err.find("the sound is copied as it is") != std::string::npos, c.Noted) << r.Err;
  }
}

TEST_F(SoundTargetsTest, DeepSoundStartingLateGetsItsSilenceAndEverySample) {
  // 24-bit sound that starts 0.5 s after the picture; drift correction puts silence before it.
  const std::string deep =
      Fixture("sound_pink_tone_48k_stereo_3s_s24.flac", PinkAndTone(48000, "stereo") + " -c:a flac -sample_fmt s32");
  const std::string late = Fixture("sound_late_0.5s_s24_flac_mpeg4_10fps.mkv",
                                   "-f lavfi -i testsrc2=size=160x120:rate=10:duration=3 -itsoffset 0.5 -i " + Q(deep) +
                                       " -map 0:v -map 1:a -c:v mpeg4 -c:a copy");
  const std::string output =
      Convert("-p raw --ext mkv --engine vcodec=mpeg4 --engine acodec=flac --engine async=1", late);
  ASSERT_FALSE(output.empty());
  // The output's sound: 0.5 s of silence (24000 samples), then the source's own samples.
  const std::string trimmed = FOut.back().File("sound.flac");
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + Q(output) +
                       " -map 0:a -af atrim=start_sample=24000 -c:a flac -sample_fmt s32 " + Q(trimmed)),
            0);
  EXPECT_EQ(PcmMd5(trimmed, "pcm_s32le"), PcmMd5(deep, "pcm_s32le"));
  std::string nonZeroBytes;
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + Q(output) +
                           " -map 0:a -af atrim=end_sample=24000 -f s32le - | tr -d '\\000' | wc -c",
                       &nonZeroBytes),
            0);
  EXPECT_EQ(std::stoi(nonZeroBytes), 0);
}
