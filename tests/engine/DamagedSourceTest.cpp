// Damaged sources that still open and read to their end: the run says what became of them instead
// of passing a broken file for a conversion.

#include <filesystem>

#include "TranscodeTestSupport.h"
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

}  // namespace
}  // namespace marvo::test
