// marvoconv over damaged files that open and read to their end: a file with no pictures left fails,
// one whose pictures stop early is converted with a warning, and a stamp hours ahead makes no
// hours-long output.

#include <gtest/gtest.h>

#include <filesystem>

#include "MarvoConvRunner.h"
#include "support/DamagedMedia.h"

namespace marvo::test {
namespace {

namespace fs = std::filesystem;

double Seconds(const TProbeResult &probe) {
  return probe.Ok && probe.Format.count("duration") ? std::stod(probe.Format.at("duration")) : -1;
}

class DamagedSourcesTest : public ::testing::Test {
 protected:
  TMarvoConv FConv;
  TTempDir FFolder;
  TConvResult Convert(const std::string &source) {
    // An iPod MPEG-4 profile: pictures and sound.
    return FConv.Run("-p 0 -o " + ShellQuote(FFolder.File("out")) + " " + ShellQuote(source));
  }
};

TEST_F(DamagedSourcesTest, NoPicturesLeftIsAFailureAndPicturesEndingEarlyAWarning) {
  const std::string none = FFolder.File("none.avi");
  const std::string late = FFolder.File("late.avi");
  ZeroAviPicturesFrom(CleanAvi(), none, 1);
  ZeroAviPicturesFrom(CleanAvi(), late, 11);

  const TConvResult failed = Convert(none);
  EXPECT_EQ(failed.Status, 1) << failed.Err;
  EXPECT_EQ(failed.Out, "");
  EXPECT_NE(failed.Err.find("gave nothing to convert"), std::string::npos) << failed.Err;
  EXPECT_FALSE(fs::exists(FFolder.File("out/none_(new).mp4")));

  const TConvResult warned = Convert(late);
  EXPECT_EQ(warned.Status, 0) << warned.Err;
  EXPECT_EQ(warned.Out, FFolder.File("out/late_(new).mp4") + "\n");
  EXPECT_NE(warned.Err.find("warning: " + late + ": The output's pictures end at 0."), std::string::npos) << warned.Err;
  EXPECT_NE(warned.Err.find("s, while 3.00 s of '" + late + "' were read"), std::string::npos) << warned.Err;

  const TConvResult clean = Convert(CleanAvi());
  EXPECT_EQ(clean.Status, 0) << clean.Err;
  EXPECT_EQ(clean.Err.find("warning"), std::string::npos) << clean.Err;
}

TEST_F(DamagedSourcesTest, AStampHoursAheadMakesNoHoursLongOutput) {
  const std::string damaged = FFolder.File("jump.mpg");
  MoveProgramStreamStamp(CleanProgramStream(), damaged, 20, int64_t{90000} * 3600 * 3);
  const TConvResult r = Convert(damaged);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TProbeResult probe = Probe(FFolder.File("out/jump_(new).mp4"));
  EXPECT_NEAR(Seconds(probe), Seconds(Probe(CleanProgramStream())), 0.1);
  EXPECT_LT(fs::file_size(FFolder.File("out/jump_(new).mp4")), 2u * 1024 * 1024);
}

}  // namespace
}  // namespace marvo::test
