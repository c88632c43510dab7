// What a run reports about itself: the progress callback's values, the report line and the size
// summary in the log, and the video statistics file.

#include <fstream>
#include <regex>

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
    // The output time is that of the stream furthest behind among those that have started, so it
    // may step back by a few milliseconds while the last stream starts; after that it only grows.
    for (size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i].FrameNumber, reports[i - 1].FrameNumber);
      if (reports[i - 1].CurrentDuration >= 100) {
        EXPECT_GE(reports[i].CurrentDuration, reports[i - 1].CurrentDuration);
      }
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
    const std::string dupDrop = verbose > 1 ? " dup=\\d+ drop=\\d+" : "";
    const std::regex line(
        "frame= *\\d+ fps= *\\d+ q=\\d+\\.\\d (L)?size= *\\d+kB time=\\d+\\.\\d\\d bitrate= *\\d+\\.\\d"
        "kbits/s" +
        dupDrop);
    const std::regex summary("video:\\d+kB audio:\\d+kB global headers:\\d+kB muxing overhead -?\\d+\\.\\d\\d%\r\n");
    int reports = 0;
    int lastReports = 0;
    int summaries = 0;
    for (const auto &[level, text] : EngineLog) {
      if (text.rfind("frame=", 0) == 0) {
        EXPECT_EQ(level, 1);
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        ++reports;
        if (text.find(" Lsize=") != std::string::npos) ++lastReports;
      }
      if (std::regex_match(text, summary)) ++summaries;
    }
    EXPECT_GE(reports, 2);
    EXPECT_EQ(lastReports, 1);
    EXPECT_EQ(summaries, 1);
    EXPECT_TRUE(EngineLog.back().second.find("frame=   50") == 0 || std::regex_match(EngineLog.back().second, summary));
  }
}

TEST_F(TranscodeTest, VideoStatisticsGetOneLinePerEncodedFrame) {
  Input(H264AacMkv());
  const std::string stats = Folder.File("stats.log");
  Output("stats.avi", {{"vcodec", "mpeg4"}, {"an", "1"}, {"psnr", "1"}, {"vstats_file", stats}});
  ASSERT_EQ(Run(), "");
  std::ifstream in(stats);
  const std::regex line(
      "frame= +\\d+ q= +\\d+\\.\\d PSNR= +\\d+\\.\\d\\d f_size= +\\d+ s_size= +\\d+kB time= \\d+\\.\\d{3} "
      "br= +\\d+\\.\\dkbits/s avg_br= +\\d+\\.\\dkbits/s type= [IPB]");
  int count = 0;
  std::string text;
  while (std::getline(in, text)) {
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    ++count;
  }
  // Every picture but the ones still inside the encoder when the input ended (those are drained
  // without statistics).
  EXPECT_GE(count, 45);
  EXPECT_LE(count, 50);
}
