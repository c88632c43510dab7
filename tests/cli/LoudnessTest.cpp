// Loudness normalisation through the real marvoconv: a quiet and a loud song come out at the
// profile's EBU R128 target with room below full scale, a gain moves the level by what it says, and
// without either the level stays the source's. Measured on our outputs with the ffmpeg tool's
// ebur128 filter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>

#include "MarvoConvRunner.h"

using namespace marvo::test;

namespace {

std::string Q(const std::string &text) {
  return ShellQuote(text);
}

// 9 s of stereo pink noise under two tones: long enough for a gated loudness and its range.
// `boost` and the soft clip make the loud one as loud as today's mastered songs.
std::string Song(const std::string &name, double noise, double toneA, double toneB, const std::string &after) {
  return Fixture(name, "-f lavfi -i anoisesrc=color=pink:amplitude=" + std::to_string(noise) +
                           ":duration=9:seed=3 -f lavfi -i sine=f=440:d=9 -f lavfi -i sine=f=1000:d=9 "
                           "-filter_complex \"[1]volume=" +
                           std::to_string(toneA) + "[a];[2]volume=" + std::to_string(toneB) +
                           "[b];[0][a][b]amix=inputs=3:normalize=0" + after + "\" -ac 2 -ar 44100 -c:a pcm_s16le");
}
std::string QuietSong() {
  return Song("quiet_song.wav", 0.09, 0.045, 0.036, "");  // about -35 LUFS
}
std::string LoudSong() {
  return Song("loud_song.wav", 0.5, 0.3, 0.2, ",volume=13dB,asoftclip=type=tanh");  // about -8.6 LUFS
}

struct TLoudness {
  double Integrated = 0;  // LUFS
  double TruePeak = 0;    // dBTP
  bool Ok = false;
};

// The summary of ebur128=peak=true over the first sound track.
TLoudness Measure(const std::string &path) {
  std::string output;
  TLoudness result;
  if (RunCommand(
          "ffmpeg -nostdin -hide_banner -nostats -i " + Q(path) + " -map 0:a:0 -af ebur128=peak=true -f null - 2>&1",
          &output) != 0)
    return result;
  const size_t summary = output.rfind("Summary:");
  if (summary == std::string::npos) return result;
  const size_t i = output.find("I:", summary);
  const size_t peak = output.find("Peak:", summary);
  if (i == std::string::npos || peak == std::string::npos) return result;
  result.Integrated = std::strtod(output.c_str() + i + 2, nullptr);
  result.TruePeak = std::strtod(output.c_str() + peak + 5, nullptr);
  result.Ok = true;
  return result;
}

class LoudnessTest : public ::testing::Test {
 protected:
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

TEST_F(LoudnessTest, NormalizedSongsReachThePortableTargetBelowTheTruePeakLimit) {
  struct TCase {
    const char *Profile;  // device MP3 and today's M4A AAC: both portable
    std::string Source;
  };
  const TCase cases[] = {{"40", QuietSong()}, {"40", LoudSong()}, {"53", QuietSong()}, {"53", LoudSong()}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string("profile ") + c.Profile + ", " + c.Source);
    const TLoudness source = Measure(c.Source);
    ASSERT_TRUE(source.Ok);
    // The fixtures are far from the target, so reaching it shows the filter at work.
    EXPECT_GT(std::abs(source.Integrated + 16), 7);
    TConvResult run;
    const std::string output = Convert(std::string("-p ") + c.Profile + " --normalize", c.Source, &run);
    ASSERT_FALSE(output.empty());
    EXPECT_NE(run.Err.find("measuring loudness"), std::string::npos) << run.Err;
    const TLoudness result = Measure(output);
    ASSERT_TRUE(result.Ok);
    EXPECT_NEAR(result.Integrated, -16, 1.0);
    EXPECT_LE(result.TruePeak, -1.0);
    // Nothing of the song lost or added by the filter's look-ahead.
    const TProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.Ok);
    EXPECT_NEAR(std::strtod(probe.Format.at("duration").c_str(), nullptr), 9.0, 0.1);
  }
}

TEST_F(LoudnessTest, GainMovesTheLevelAndWithoutOptionsTheLevelStays) {
  const std::string song = QuietSong();
  const TLoudness source = Measure(song);
  ASSERT_TRUE(source.Ok);
  const TLoudness plain = Measure(Convert("-p 53", song));
  const TLoudness raised = Measure(Convert("-p 53 --gain 6", song));
  const TLoudness lowered = Measure(Convert("-p 53 --gain -6", song));
  ASSERT_TRUE(plain.Ok && raised.Ok && lowered.Ok);
  EXPECT_NEAR(plain.Integrated, source.Integrated, 0.5);
  EXPECT_NEAR(raised.Integrated - plain.Integrated, 6, 0.5);
  EXPECT_NEAR(lowered.Integrated - plain.Integrated, -6, 0.5);
  // With normalising, the gain moves the target.
  const TLoudness louder = Measure(Convert("-p 53 --normalize --gain 3", song));
  ASSERT_TRUE(louder.Ok);
  EXPECT_NEAR(louder.Integrated, -13, 1.0);
  EXPECT_LE(louder.TruePeak, -1.0);
}

TEST_F(LoudnessTest, TheTrimIsWhatIsMeasuredAndNormalized) {
  // Loud for 5 s, then quiet: the last 4 s alone must reach the target.
  const std::string song =
      Fixture("loud_then_quiet.wav",
              "-i " + Q(LoudSong()) + " -i " + Q(QuietSong()) +
                  " -filter_complex \"[0]atrim=0:5[a];[1]atrim=5:9,asetpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=0:a=1\""
                  " -c:a pcm_s16le");
  const TLoudness result = Measure(Convert("-p 53 --normalize --start 5000", song));
  ASSERT_TRUE(result.Ok);
  EXPECT_NEAR(result.Integrated, -16, 1.0);
  EXPECT_LE(result.TruePeak, -1.0);
}

TEST_F(LoudnessTest, TheProfileSettingNormalizesWithoutTheOption) {
  ASSERT_EQ(RunCommand("mkdir -p " + Q(FConv.ConfigDir()) + " && printf '[formatInfo53]\\nNormalize=1\\n' > " +
                       Q(FConv.SettingsFile())),
            0);
  const TLoudness result = Measure(Convert("-p 53", LoudSong()));
  ASSERT_TRUE(result.Ok);
  EXPECT_NEAR(result.Integrated, -16, 1.0);
  EXPECT_LE(result.TruePeak, -1.0);
}

TEST_F(LoudnessTest, AQueueSavedWithTheOptionsConvertsAsTheyAsked) {
  TTempDir work;
  const std::string queue = work.File("songs.mvq");
  const std::string song = QuietSong();
  const TConvResult saved =
      FConv.Run("-p 53 --normalize --gain 2 -o " + Q(work.File("out")) + " --save-queue " + Q(queue) + " " + Q(song));
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_NE(FileText(queue).find("Normalize=1"), std::string::npos) << FileText(queue);
  // Neither option is given again, nor may it be: the queue holds them.
  EXPECT_EQ(FConv.Run("--queue " + Q(queue) + " --normalize").Status, 2);
  const TConvResult run = FConv.Run("--queue " + Q(queue));
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::string listing;
  RunCommand("ls -A " + Q(work.File("out")), &listing);
  const TLoudness result = Measure(work.File("out/" + listing.substr(0, listing.find('\n'))));
  ASSERT_TRUE(result.Ok);
  EXPECT_NEAR(result.Integrated, -14, 1.0);
  EXPECT_LE(result.TruePeak, -1.0);
}

TEST_F(LoudnessTest, PeaksFarAboveTheLoudnessAreLimitedBelowTheTruePeakLimit) {
  // Quiet pink noise with a loud click every second: scaling it to the target would clip the clicks.
  const std::string song =
      Fixture("clicks_song.wav",
              "-f lavfi -i anoisesrc=color=pink:amplitude=0.03:duration=9:seed=3 -f lavfi -i "
              "\"aevalsrc='if(lt(mod(t,1),0.002),0.8*sin(2*PI*3000*t),0)':d=9:s=44100\" "
              "-filter_complex \"[0][1]amix=inputs=2:normalize=0\" -ac 2 -ar 44100 -c:a pcm_s16le");
  const TLoudness source = Measure(song);
  ASSERT_TRUE(source.Ok);
  const TLoudness result = Measure(Convert("-p 53 --normalize", song));
  ASSERT_TRUE(result.Ok);
  EXPECT_LE(result.TruePeak, -1.0);
  EXPECT_GT(result.Integrated, source.Integrated + 1);
  EXPECT_LT(result.Integrated, -16 + 1.0);
}
