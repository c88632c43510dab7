// Damaged sources that still open and read to their end: the run says what became of them instead
// of passing a broken file for a conversion.

#include <filesystem>

#include "TranscodeTestSupport.h"
#include "engine/StampDamage.h"
#include "support/DamagedMedia.h"

namespace marvo::test {
namespace {

namespace fs = std::filesystem;

class DamagedSourceTest : public TranscodeTest {};

TEST_F(DamagedSourceTest, PicturesThatDecodeToNothingFailTheRunAndLeaveNoFile) {
  const std::string damaged = Folder.File("no-pictures.avi");
  ZeroAviPicturesFrom(CleanAvi(), damaged, 1);
  Input(damaged);
  const std::string output = Output("out.mp4", {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
  const std::string failure = Run();
  EXPECT_NE(failure.find("The pictures of '" + damaged + "' gave nothing to convert"), std::string::npos) << failure;
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(DamagedSourceTest, AnOutputMuchShorterThanWhatWasReadIsSaidToBeShortOnlyWhenItIs) {
  const std::string late = Folder.File("late.avi");
  ZeroAviPicturesFrom(CleanAvi(), late, 11);  // pictures 11 to 75 are gone
  const struct {
    std::string Source;
    TOptionList Input, Output;
    std::string Warning;  // empty: none
  } cases[] = {
      {late, {}, {}, "s, while 3.00 s of '" + late + "' were read"},
      {CleanAvi(), {}, {}, ""},
      // Cut on purpose: the recording time and the start bound what counts as read.
      {CleanAvi(), {}, {{"t", "1"}}, ""},
      {CleanAvi(), {{"ss", "2"}}, {}, ""},
      {late, {}, {{"t", "0.3"}}, ""},
      // Frame limits end the pictures on purpose too.
      {CleanAvi(), {}, {{"vframes", "5"}}, ""},
  };
  for (const auto &c : cases) {
    Restart();
    Input(c.Source, c.Input);
    TOptionList options{{"vcodec", "mpeg4"}, {"acodec", "aac"}};
    options.insert(options.end(), c.Output.begin(), c.Output.end());
    const std::string output = Output("out.mp4", options);
    ASSERT_EQ(Run(), "") << c.Source;
    if (c.Warning.empty()) {
      EXPECT_EQ(Engine->FinishWarning, "") << c.Source;
    } else {
      EXPECT_NE(Engine->FinishWarning.find(c.Warning), std::string::npos) << Engine->FinishWarning;
      EXPECT_EQ(Engine->FinishWarning.rfind("The output's pictures end at 0.", 0), 0u) << Engine->FinishWarning;
    }
    fs::remove(output);
  }
}

TEST_F(DamagedSourceTest, AStampHoursAheadIsDamageAndTheStreamsTimeGoesOn) {
  // The 20th stamped picture of a 3 s file said to be 3 hours later.
  const std::string damaged = Folder.File("jump.mpg");
  MoveProgramStreamStamp(CleanProgramStream(), damaged, 20, int64_t{90000} * 3600 * 3);
  for (const std::string &source : {damaged, CleanProgramStream()}) {
    Restart();
    Input(source);
    const std::string output = Output("out.mkv", {{"vcodec", "mpeg4"}, {"acodec", "mp2"}});
    ASSERT_EQ(Run(), "") << source;
    const TProbeResult probe = Probe(output, true);
    EXPECT_NEAR(Seconds(probe.Format), 3.0, 0.1) << source;
    ASSERT_NE(probe.Stream("video"), nullptr);
    // Every picture once: none repeated to fill hours, none lost.
    EXPECT_NEAR(std::stoi(probe.Stream("video")->at("nb_read_frames")), 75, 1) << source;
    EXPECT_EQ(Engine->FinishWarning, "") << source;
    fs::remove(output);
  }
}

TEST(StampDamage, StampsOutsideTheFilesLengthOrFarFromTheirDecodingTimeAreDamage) {
  AVFormatContext *file = avformat_alloc_context();
  ASSERT_NE(file, nullptr);
  const AVRational ms{1, 1000};
  const int64_t none = AV_NOPTS_VALUE;
  // A 3 s file starting at 1 s: stamps from 0 s to 5 s can be real (a second of slack each way).
  file->start_time = 1000000;
  file->duration = 3000000;
  const TStampWindow window = StampWindowOf(file);
  const struct {
    int64_t Dts, Pts;          // as read, in ms
    int64_t KeptDts, KeptPts;  // after the look
  } packets[] = {
      {1000, 1080, 1000, 1080},         {3900, 4000, 3900, 4000},
      {4999, 5000, 4999, 5000},         {1000, 10801000, 1000, none},  // a picture said to be three hours later
      {10801000, 10801000, none, none}, {-5000, -5000, none, none},
      {2000, 14000, 2000, none},  // 12 s from its own decoding time
      {none, 2000, none, 2000},         {none, 9000, none, none},
  };
  for (const auto &p : packets) {
    AVPacket packet{};
    packet.dts = p.Dts;
    packet.pts = p.Pts;
    EXPECT_EQ(ClearDamagedStamps(&packet, ms, window, 10.0), p.KeptDts != p.Dts || p.KeptPts != p.Pts) << p.Dts;
    EXPECT_EQ(packet.dts, p.KeptDts) << p.Dts << " " << p.Pts;
    EXPECT_EQ(packet.pts, p.KeptPts) << p.Dts << " " << p.Pts;
  }
  // A unit said to last longer than the whole file.
  AVPacket longUnit{};
  longUnit.dts = longUnit.pts = 2000;
  longUnit.duration = 952000;
  EXPECT_TRUE(ClearDamagedStamps(&longUnit, ms, window, 10.0));
  EXPECT_EQ(longUnit.duration, 0);
  EXPECT_EQ(longUnit.dts, 2000);
  longUnit.duration = 40;
  EXPECT_FALSE(ClearDamagedStamps(&longUnit, ms, window, 10.0));
  // A length only guessed from the bit rate bounds nothing, and neither does an unknown one ...
  file->duration_estimation_method = AVFMT_DURATION_FROM_BITRATE;
  EXPECT_FALSE(StampWindowOf(file).Known);
  file->duration_estimation_method = AVFMT_DURATION_FROM_PTS;
  file->duration = AV_NOPTS_VALUE;
  EXPECT_FALSE(StampWindowOf(file).Known);
  // ... there only a jump far ahead of the stream's time is damage.
  AVPacket packet{};
  packet.dts = packet.pts = 3 * 3600 * 1000;
  EXPECT_TRUE(ClearStampsFarAhead(&packet, ms, 2000000, 10.0));
  EXPECT_EQ(packet.dts, none);
  EXPECT_EQ(packet.pts, none);
  packet.dts = packet.pts = 11000;  // a pause of 9 s in a recording is kept
  EXPECT_FALSE(ClearStampsFarAhead(&packet, ms, 2000000, 10.0));
  avformat_free_context(file);
}

}  // namespace
}  // namespace marvo::test
