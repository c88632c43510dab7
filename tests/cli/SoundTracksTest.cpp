// Sound tracks chosen by language or number, copied as they are where the output takes them, and
// mixed down, through the real marvoconv and a queue file, on a film with an English track and a
// French AC-3 5.1 track that the file marks as its default.

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "MarvoConvRunner.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// Each channel of the French track carries a tone of its own, so that a downmix can be read back:
// front left 300 Hz, front right 350 Hz, centre 1000 Hz, no LFE, side left 500 Hz, side right 600 Hz.
constexpr double LeftHz = 300, RightHz = 350, CentreHz = 1000, SideLeftHz = 500, SideRightHz = 600;

std::string Film() {
  return Fixture("two_languages_default_second_ac3_51.mkv",
                 "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                 "-f lavfi -i \"aevalsrc=0.2*sin(2*PI*300*t)|0.2*sin(2*PI*350*t)|0.4*sin(2*PI*1000*t)|0|"
                 "0.2*sin(2*PI*500*t)|0.2*sin(2*PI*600*t):c=5.1(side):s=48000:d=2\" "
                 "-map 0:v -map 1:a -map 2:a -c:v libx264 -pix_fmt yuv420p -c:a:0 aac -c:a:1 ac3 "
                 "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fra "
                 "-disposition:a:0 0 -disposition:a:1 default");
}

struct TTrack {
  std::string Language;
  std::string Codec;
  std::string Channels;
};

std::vector<TTrack> SoundTracks(const std::string &path) {
  std::vector<TTrack> tracks;
  for (const auto &stream : Probe(path).Streams) {
    const auto value = [&stream](const std::string &key) {
      const auto it = stream.find(key);
      return it == stream.end() ? std::string() : it->second;
    };
    if (value("codec_type") == "audio")
      tracks.push_back({value("tags.language"), value("codec_name"), value("channels")});
  }
  return tracks;
}

std::string Languages(const std::vector<TTrack> &tracks) {
  std::string text;
  for (const TTrack &track : tracks) text += (text.empty() ? "" : ",") + track.Language;
  return text;
}

// The amplitude (full scale 1) of the tone at `hz` in one channel of interleaved samples.
double ToneAmplitude(const std::vector<short> &samples, int channels, int channel, int rate, double hz) {
  double sine = 0, cosine = 0;
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t i = 0; i < frames; ++i) {
    const double value = samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)] / 32768.0;
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
    sine += value * std::sin(phase);
    cosine += value * std::cos(phase);
  }
  return frames ? 2 * std::hypot(sine, cosine) / static_cast<double>(frames) : 0;
}

class SoundTracksTest : public ::testing::Test {
 protected:
  std::string Convert(const std::string &args, TConvResult *result = nullptr) {
    TTempDir &out = FOut.emplace_back();
    const TConvResult r = FConv.Run(args + " -o " + Q(out.Path()) + " " + Q(Film()));
    if (result) *result = r;
    if (r.Status != 0) {
      ADD_FAILURE() << args << ": " << r.Err;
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

TEST_F(SoundTracksTest, TracksAreKeptByLanguageOrNumber) {
  ASSERT_FALSE(Film().empty());
  struct TCase {
    const char *Args;
    const char *Languages;  // of the output's sound tracks, in order
    const char *Notice;     // in the messages; "" for none expected
  };
  const TCase cases[] = {
      // A quality profile keeps every match, in the order asked.
      {"-p 42 --audio-lang eng,fra", "eng,fra", ""},
      {"-p 42 --audio-lang fra,eng", "fra,eng", ""},
      // ISO 639-1 and both ISO 639-2 forms name the same language.
      {"-p 42 --audio-lang fr", "fra", ""},
      {"-p 42 --audio-lang FRE", "fra", ""},
      {"-p 42 --audio-lang any", "fra", ""},
      {"-p 42 --audio-lang all", "eng,fra", ""},
      {"-p 42 --audio-track 1", "eng", ""},
      // Nothing in the language: the default track stays, and the user is told.
      {"-p 42 --audio-lang deu,ita", "fra", "no sound track is in deu, ita"},
      {"-p 42 --audio-track 3", "fra", "has no sound track 3"},
      // A device profile carries one track: the first match.
      {"-p 0 --audio-lang eng,fra", "eng", ""},
      {"-p 0 --audio-lang any", "fra", ""},
      {"-p 0 --audio-track 2", "fra", ""},
      {"-p 0 --audio-lang en", "eng", ""},
      // A sound-only profile too.
      {"-p 53 --audio-lang fra,eng", "fra", ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Args);
    TConvResult result;
    const std::string output = Convert(c.Args, &result);
    if (output.empty()) continue;
    EXPECT_EQ(Languages(SoundTracks(output)), c.Languages);
    if (*c.Notice) {
      EXPECT_NE(result.Err.find(c.Notice), std::string::npos) << result.Err;
    } else {
      EXPECT_EQ(result.Err.find("note: no sound track"), std::string::npos) << result.Err;
    }
  }
}

TEST_F(SoundTracksTest, CopiesWhereTheTargetTakesTheCodecAndConvertsElsewhere) {
  ASSERT_FALSE(Film().empty());
  struct TCase {
    const char *Args;
    const char *Codec;
    const char *Channels;
    const char *Said;
  };
  const TCase cases[] = {
      // MP4 stores AC-3, and the players of a quality profile decode it.
      {"-p 42 --audio-lang fra --audio-copy", "ac3", "6", "is copied as it is"},
      // A phone's profile: the phone decodes AAC only.
      {"-p 0 --audio-lang fra --audio-copy", "aac", "2", "is converted to"},
      // WebM holds no AC-3.
      {"-p 47 --audio-lang fra --audio-copy", "opus", "", "is converted to"},
      // A mixdown to fewer channels than the track has is an encode.
      {"-p 42 --audio-lang fra --audio-copy --mixdown stereo", "aac", "2", "is converted to"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Args);
    TConvResult result;
    const std::string output = Convert(c.Args, &result);
    if (output.empty()) continue;
    const std::vector<TTrack> tracks = SoundTracks(output);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Codec, c.Codec);
    if (*c.Channels) {
      EXPECT_EQ(tracks[0].Channels, c.Channels);
    }
    EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
    if (std::string(c.Codec) == "ac3") {
      // Copied means every packet as it was.
      std::string copied, source;
      RunCommand("ffmpeg -nostdin -v error -i " + Q(output) + " -map 0:a -c copy -f md5 -", &copied);
      RunCommand("ffmpeg -nostdin -v error -i " + Q(Film()) + " -map 0:a:1 -c copy -f md5 -", &source);
      EXPECT_EQ(copied, source);
    }
  }
}

TEST_F(SoundTracksTest, MixdownFoldsTheCentreAndSurroundsIntoTheChannelsKept) {
  ASSERT_FALSE(Film().empty());
  const auto decode = [&](const std::string &args, int &channels, int &rate) {
    const std::string output = Convert("-p 42 --audio-lang fra " + args);
    return output.empty() ? std::vector<short>() : DecodeAudioS16(output, channels, rate);
  };
  int channels = 0, rate = 0;

  // Stereo: the centre's tone is in both channels alike, each side's surround in its own side only;
  // nothing is dropped.
  std::vector<short> stereo = decode("--mixdown stereo", channels, rate);
  ASSERT_EQ(channels, 2);
  const double centreLeft = ToneAmplitude(stereo, 2, 0, rate, CentreHz);
  const double centreRight = ToneAmplitude(stereo, 2, 1, rate, CentreHz);
  EXPECT_GT(centreLeft, 0.05);
  EXPECT_NEAR(centreLeft / centreRight, 1.0, 0.05);
  EXPECT_GT(ToneAmplitude(stereo, 2, 0, rate, SideLeftHz), 0.03);
  EXPECT_LT(ToneAmplitude(stereo, 2, 1, rate, SideLeftHz), 0.005);
  EXPECT_GT(ToneAmplitude(stereo, 2, 0, rate, LeftHz), 0.03);
  EXPECT_LT(ToneAmplitude(stereo, 2, 0, rate, RightHz), 0.005);

  // Dolby Pro Logic II: the surrounds go into both channels (in opposite phase, which a decoder
  // reads back as behind); the centre stays in both.
  std::vector<short> dpl2 = decode("--mixdown dpl2", channels, rate);
  ASSERT_EQ(channels, 2);
  EXPECT_GT(ToneAmplitude(dpl2, 2, 1, rate, SideLeftHz), 0.01);
  EXPECT_GT(ToneAmplitude(dpl2, 2, 0, rate, SideRightHz), 0.01);
  EXPECT_NEAR(ToneAmplitude(dpl2, 2, 0, rate, CentreHz) / ToneAmplitude(dpl2, 2, 1, rate, CentreHz), 1.0, 0.05);
  EXPECT_GT(ToneAmplitude(dpl2, 2, 0, rate, CentreHz), 0.05);

  // Mono: every channel's tone is in the one channel.
  std::vector<short> mono = decode("--mixdown mono", channels, rate);
  ASSERT_EQ(channels, 1);
  for (const double hz : {LeftHz, RightHz, CentreHz, SideLeftHz, SideRightHz}) {
    SCOPED_TRACE(hz);
    EXPECT_GT(ToneAmplitude(mono, 1, 0, rate, hz), 0.02);
  }
}

TEST_F(SoundTracksTest, QueueFilesCarryTheChoice) {
  ASSERT_FALSE(Film().empty());
  TTempDir folder;
  const std::string queue = folder.File("film.queue");
  const TConvResult saved = FConv.Run("-p 42 --audio-lang fra --audio-copy --save-queue " + Q(queue) + " -o " +
                                      Q(folder.File("out")) + " " + Q(Film()));
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  const std::string text = FileText(queue);
  EXPECT_NE(text.find("paraAudioLang=fra"), std::string::npos) << text;
  EXPECT_NE(text.find("paraAudioCopy=True"), std::string::npos) << text;

  const TConvResult run = FConv.Run("--queue " + Q(queue));
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<TTrack> tracks = SoundTracks(Trim(run.Out));
  ASSERT_EQ(tracks.size(), 1u) << run.Out;
  EXPECT_EQ(tracks[0].Language, "fra");
  EXPECT_EQ(tracks[0].Codec, "ac3");

  // A queue from someone else holds values of these kinds only.
  std::string damaged = text;
  damaged.replace(damaged.find("paraAudioLang=fra"), 17, "paraAudioLang=fra;rm");
  const std::string bad = folder.File("bad.queue");
  RunCommand("printf '%s' " + Q(damaged) + " > " + Q(bad));
  const TConvResult refused = FConv.Run("--queue " + Q(bad));
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Err.find("damaged"), std::string::npos) << refused.Err;
}

TEST_F(SoundTracksTest, BadValuesAreRefusedBeforeAnythingRuns) {
  const char *const refused[] = {"--mixdown 7.1", "--audio-lang english", "--audio-track 0", "--audio-lang ''",
                                 "-p raw --audio-lang eng"};
  for (const char *args : refused) {
    SCOPED_TRACE(args);
    const TConvResult result = FConv.Run(std::string(args) + " " + Q(Film()));
    EXPECT_EQ(result.Status, 2) << result.Err;
    EXPECT_TRUE(result.Out.empty()) << result.Out;
  }
}
