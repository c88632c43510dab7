// What a user reads when a profile cannot make a file of a source: the stream, the reason in plain
// words and what to choose instead, while the engine's and the libraries' own lines stay in the log.

#include <gtest/gtest.h>

#include "MarvoConvRunner.h"
#include "common/Convert.h"

using namespace marvo;
using namespace marvo::test;

namespace {

std::string SoundOnlyClip() {
  return Fixture("pcm_s16_44k1_mono_1s_plain.wav", "-f lavfi -i sine=duration=1 -c:a pcm_s16le");
}

std::string RealVideoClip() {
  return Fixture("rv10_ac3_320x240_25fps_1s.rm",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v rv10 -c:a ac3");
}

std::string FlacFilmClip() {
  return Fixture("h264_flac_320x240_25fps_1s.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx264 "
                 "-threads 2 -c:a flac");
}

struct TRefusal {
  const char *Name;
  std::string (*Source)();
  const char *Arguments;
  const char *Says;        // the plain words, in the failure line
  const char *EngineText;  // the engine's own text, which only the log has
};

const TRefusal kRefusals[] = {
    {"PSP profile on a sound-only file", SoundOnlyClip, "-p 30",
     "PSP files need a picture and a sound track, and this source has no picture. Choose a sound-only profile",
     "Could not write header for output file #0 (incorrect codec parameters ?)"},
    {"RealVideo 1 copied into AVI", RealVideoClip, "-p 17 --engine vcodec=copy",
     "The picture (stream #0 of the source, rv10) cannot be copied into AVI files: they cannot hold rv10. Choose a "
     "profile that converts it",
     "Could not write header for output file #0 (incorrect codec parameters ?)"},
    {"FLAC copied into iPod MP4", FlacFilmClip, "-p 1 --engine acodec=copy",
     "The sound track (stream #1 of the source, flac) cannot be copied into iPod MP4 files",
     "Could not write header for output file #0 (incorrect codec parameters ?)"},
    {"a picture size H.263 cannot code", RealVideoClip, "-p 32 --engine s=320x240",
     "The picture (stream #0 of the source, rv10) cannot be encoded: H.263 takes the picture sizes 128x96, 176x144, "
     "352x288, 704x576 or 1408x1152, not ",
     "Error while opening codec for output stream #0.0 - maybe incorrect parameters such as bit_rate, rate, width or "
     "height"},
    // Refused before anything is written, by the profile that must copy every stream.
    {"FLAC copied into MP4 by change container only", FlacFilmClip, "-p 55",
     "The sound track #1 (flac) cannot be copied into an MP4 file unchanged. Choose \"MKV Change Container Only "
     "(*.mkv)\" instead",
     nullptr},
};

}  // namespace

TEST(Refusals, EachNamesTheStreamTheReasonAndWhatToChoose) {
  TTempDir out;
  TMarvoConv conv;
  for (const TRefusal &c : kRefusals) {
    SCOPED_TRACE(c.Name);
    const std::string source = c.Source();
    ASSERT_FALSE(source.empty());
    const std::string folder = out.File(c.Name);
    const TConvResult r = conv.Run(std::string(c.Arguments) + " -o " + ShellQuote(folder) + " " + ShellQuote(source));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    if (!c.EngineText) continue;
    // The failure line is the plain one alone.
    EXPECT_EQ(r.Err.find(c.EngineText), std::string::npos) << r.Err;
    const TConvResult logged =
        conv.Run(std::string("-v ") + c.Arguments + " -o " + ShellQuote(folder) + " " + ShellQuote(source));
    EXPECT_NE(logged.Err.find(c.EngineText), std::string::npos) << logged.Err;
    EXPECT_NE(logged.Err.find(c.Says), std::string::npos) << logged.Err;
  }
}
