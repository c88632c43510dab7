// The measuring pass of loudness normalisation against the ffmpeg tool's own ebur128 summary, over
// the whole sound and over a trim, and what it says of files it cannot measure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/LoudnessMeasure.h"
#include "support/TestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// 6 s of stereo pink noise under a tone, the second half 20 dB quieter than the first.
std::string TwoLevelSong() {
  return Fixture("two_level_song.flac",
                 "-f lavfi -i anoisesrc=color=pink:amplitude=0.4:duration=6:seed=5 -f lavfi -i sine=f=660:d=6 "
                 "-filter_complex \"[0][1]amix=inputs=2:normalize=0,volume='if(lt(t,3),1,0.1)':eval=frame\" "
                 "-ac 2 -ar 48000 -c:a flac");
}

// The tool's summary figures of `path` from `start` seconds for `length` seconds (0: to the end).
TLoudnessFigures ToolFigures(const std::string &path, double start, double length) {
  std::string output;
  std::string trim = "-ss " + std::to_string(start);
  if (length > 0) trim += " -t " + std::to_string(length);
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -hide_banner -nostats " + trim + " -i " + ShellQuote(path) +
                           " -af ebur128=peak=true -f null - 2>&1",
                       &output),
            0);
  TLoudnessFigures figures;
  const size_t summary = output.rfind("Summary:");
  if (summary == std::string::npos) return figures;
  const auto after = [&](const char *label) {
    const size_t at = output.find(label, summary);
    return at == std::string::npos ? 0.0 : std::strtod(output.c_str() + at + std::string(label).size(), nullptr);
  };
  figures.Integrated = after("I:");
  figures.Range = after("LRA:");
  figures.TruePeak = after("Peak:");
  return figures;
}

}  // namespace

TEST(LoudnessMeasure, AgreesWithTheToolOverTheWholeSoundAndOverATrim) {
  const std::string song = TwoLevelSong();
  struct TCase {
    double Start, Length;  // seconds
  };
  for (const TCase c : {TCase{0, 0}, TCase{3, 0}, TCase{0, 3}, TCase{1.5, 3}}) {
    SCOPED_TRACE(std::to_string(c.Start) + " + " + std::to_string(c.Length));
    std::string error;
    double last = -1;
    int calls = 0;
    const auto figures = MeasureLoudness(
        song,
        {.Stream = -1, .Start = static_cast<int64_t>(c.Start * 1e6), .Length = static_cast<int64_t>(c.Length * 1e6)},
        [&](double part) {
          EXPECT_GE(part, last);
          last = part;
          ++calls;
          return true;
        },
        error);
    ASSERT_TRUE(figures) << error;
    const TLoudnessFigures tool = ToolFigures(song, c.Start, c.Length);
    EXPECT_NEAR(figures->Integrated, tool.Integrated, 0.3);
    EXPECT_NEAR(figures->TruePeak, tool.TruePeak, 0.3);
    EXPECT_NEAR(figures->Threshold, figures->Integrated - 10, 1e-9);
    EXPECT_GT(calls, 2);
    EXPECT_EQ(last, 1.0);
  }
}

TEST(LoudnessMeasure, SaysWhyItCannotMeasure) {
  const std::string silence = Fixture("silence_3s.wav", "-f lavfi -i anullsrc=r=44100:cl=stereo -t 3 -c:a pcm_s16le");
  const std::string picture = Fixture("picture_only.mkv", "-f lavfi -i testsrc2=s=160x120:d=1 -c:v ffv1");
  struct TCase {
    std::string File;
    const char *Error;
  };
  for (const TCase &c : {TCase{silence, "silent or too short"}, TCase{picture, "no sound"},
                         TCase{"/nonexistent/file.wav", "cannot be opened"}}) {
    SCOPED_TRACE(c.File);
    std::string error;
    EXPECT_FALSE(MeasureLoudness(c.File, {}, {}, error));
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
  // A measure stopped from its progress gives no figures.
  std::string error;
  EXPECT_FALSE(MeasureLoudness(
      TwoLevelSong(), {}, [](double) { return false; }, error));
  EXPECT_EQ(error, "stopped");
}
