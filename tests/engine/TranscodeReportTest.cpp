// What a run reports about itself: the progress callback's values, the report line and the size
// summary in the log, and the video statistics file.

#include <fstream>

#include <gmock/gmock.h>

#include "TranscodeTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

struct TProgress {
  int FrameNumber;
  int Fps;
  int CurrentDuration;
  float Quality;
  float BitRate;
  int64_t CurrentSize;
  int TotalOutputDuration;
};

}  // namespace

TEST_F(TranscodeTest, ProgressValuesGrowAndDescribeTheOutput) {
  struct TCase {
    const char *Name;
    TOptionList Options;
    bool Video;
    bool Encoded;
  };
  const TCase cases[] = {
      {"encoded.mp4", {{"vcodec", "mpeg4"}, {"qscale", "4"}, {"acodec", "aac"}}, true, true},
      {"copied.mkv", {{"vcodec", "copy"}, {"acodec", "copy"}}, true, false},
      {"audio.mp3", {{"vn", "1"}, {"acodec", "libmp3lame"}}, false, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Input(H264AacMkv());
    const std::string output = Output(c.Name, c.Options);
    std::vector<TProgress> reports;
    Engine->ProgressInterval = 0;
    Engine->OnProgressProc = [&](TCustomFFmpeg *, int frameNumber, int fps, int currentDuration, float quality,
                                 float bitRate, int64_t currentSize, int total) {
      reports.push_back({frameNumber, fps, currentDuration, quality, bitRate, currentSize, total});
    };
    ASSERT_EQ(Run(), "");
    ASSERT_GE(reports.size(), 3u);
    // The output time is that of the stream furthest behind among those that have started; a stream
    // that starts late never makes it step back.
    for (size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i].FrameNumber, reports[i - 1].FrameNumber);
      EXPECT_GE(reports[i].CurrentDuration, reports[i - 1].CurrentDuration);
      EXPECT_GE(reports[i].CurrentSize, reports[i - 1].CurrentSize);
    }
    const TProgress &last = reports.back();
    EXPECT_EQ(last.TotalOutputDuration, Engine->TotalOutputDuration);
    EXPECT_NEAR(last.TotalOutputDuration, 2000, 50);
    EXPECT_NEAR(last.CurrentDuration, 2000, 100);
    EXPECT_GT(last.CurrentSize, 0);
    EXPECT_GT(last.BitRate, 0.0f);
    if (!c.Video) {
      EXPECT_EQ(last.FrameNumber, -1);
      EXPECT_EQ(last.Fps, -1);
      EXPECT_EQ(last.Quality, -1.0f);
    } else {
      EXPECT_EQ(last.FrameNumber, 50);
      EXPECT_GE(last.Fps, 0);
      // A fixed quantiser of 4 is what the encoder reports; a copy has no quality.
      EXPECT_EQ(last.Quality, c.Encoded ? 4.0f : -1.0f);
    }
    // With a progress handler nothing is logged per report, but the summary still is.
    int summaries = 0;
    for (const auto &[level, text] : EngineLog) {
      EXPECT_EQ(text.find("frame="), std::string::npos) << text;
      if (text.rfind("video:", 0) == 0) ++summaries;
    }
    EXPECT_EQ(summaries, 1);
  }
}

TEST_F(TranscodeTest, WithoutAProgressHandlerTheReportLineAndTheSummaryGoToTheLog) {
  for (const int verbose : {1, 2}) {
    SCOPED_TRACE(verbose);
    Restart();
    Engine->SetVerbose(verbose);
    Input(H264AacMkv());
    Output("logged.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    Engine->ProgressInterval = 0;
    ASSERT_EQ(Run(), "");
    const std::string dupDrop = verbose > 1 ? " dup=[0-9]+ drop=[0-9]+" : "";
    const auto line = testing::MatchesRegex(
        "frame= *[0-9]+ fps= *[0-9]+ q=[0-9]+\\.[0-9] L?size= *[0-9]+kB time=[0-9]+\\.[0-9]{2} "
        "bitrate= *[0-9]+\\.[0-9]kbits/s" +
        dupDrop);
    const auto summary = testing::MatchesRegex(
        "video:[0-9]+kB audio:[0-9]+kB global headers:[0-9]+kB muxing overhead -?[0-9]+\\.[0-9]{2}%\r\n");
    int reports = 0;
    int lastReports = 0;
    int summaries = 0;
    for (const auto &[level, text] : EngineLog) {
      if (text.rfind("frame=", 0) == 0) {
        EXPECT_EQ(level, 1);
        EXPECT_THAT(text, line);
        ++reports;
        if (text.find(" Lsize=") != std::string::npos) ++lastReports;
      }
      if (testing::Value(text, summary)) ++summaries;
    }
    EXPECT_GE(reports, 2);
    EXPECT_EQ(lastReports, 1);
    EXPECT_EQ(summaries, 1);
    EXPECT_THAT(EngineLog.back().second, summary);
  }
}

TEST_F(TranscodeTest, VideoStatisticsGetOneLinePerEncodedFrame) {
  Input(H264AacMkv());
  const std::string stats = Folder.File("stats.log");
  Output("stats.avi", {{"vcodec", "mpeg4"}, {"an", "1"}, {"psnr", "1"}, {"vstats_file", stats}});
  ASSERT_EQ(Run(), "");
  std::ifstream in(stats);
  const auto line = testing::MatchesRegex(
      "frame= +[0-9]+ q= +[0-9]+\\.[0-9] PSNR= +[0-9]+\\.[0-9]{2} f_size= +[0-9]+ s_size= +[0-9]+kB "
      "time= [0-9]+\\.[0-9]{3} br= +[0-9]+\\.[0-9]kbits/s avg_br= +[0-9]+\\.[0-9]kbits/s type= [IPB]");
  int count = 0;
  std::string text;
  while (std::getline(in, text)) {
    EXPECT_THAT(text, line);
    ++count;
  }
  // Every picture but the ones still inside the encoder when the input ended (those are drained
  // without statistics).
  EXPECT_GE(count, 45);
  EXPECT_LE(count, 50);
}
