// A row becoming a task, the progress window's figures and the journal of an unfinished batch.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/BatchJournal.h"
#include "app/BatchStart.h"
#include "app/OutputNaming.h"
#include "app/ProgressFigures.h"
#include "common/ClockText.h"
#include "engine/FFmpegVCL.h"
#include "support/TestSupport.h"

using namespace marvo;
using test::TTempDir;

namespace {

std::string Clip() {
  return test::Fixture("batchstart_h264_aac.mkv",
                       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                       "-c:v libx264 -preset medium -c:a aac -ac 2");
}

// Gives each test its own folder, component and planner, so task counts start at zero and files
// left in the folder come from that test alone.
class BatchStartTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test runs without the libraries.
  void SetUp() override { ASSERT_TRUE(Component.LoadMediaLibraries()) << Component.LastErrorMessage(); }

  // Without a profile: the records hold only what the row and the caller put in.
  TPreparedTask Prepare(const TlvFilesRecord &row, const std::string &videoCodec = "mpeg4") {
    // The starter is a temporary for each call, but the component and planner outlive it, so tasks
    // from several rows gather in the same component.
    return TBatchStart(Component, Planner, -1, ".mkv").Prepare(row, {}, {}, [&](TInputOptions &, TOutputOptions &out) {
      out.VideoCodec = videoCodec;
      out.AudioCodec = "aac";
    });
  }

  // Members are built in this order and destroyed in reverse: the component needs the dispatcher,
  // the planner needs the folder's path, and the folder is the last to go.
  TTempDir Folder;
  TPlainDispatcher Dispatcher;
  TFFmpegVCL Component{Dispatcher};
  TOutputPlanner Planner{Folder.Path() + "/"};
};

TEST_F(BatchStartTest, TrimAndCropOfTheRowReachTheTask) {
  struct TCase {
    int TrimLength, CropTop, RecordingTime, CropLeft;
  };
  // The first row trims and crops; the second leaves both at 0, which has to arrive as -1, meaning
  // the option is not set.
  for (const TCase c : {TCase{30000, 8, 30000, 0}, TCase{0, 0, -1, -1}}) {
    TlvFilesRecord row;
    row.SourceFile = Clip();
    row.TrimLength = c.TrimLength;
    row.CropTop = c.CropTop;
    const TPreparedTask task = Prepare(row);
    ASSERT_EQ(task.Failure, TRowFailure::None) << task.Detail;
    TOutputOptions out;
    Component.TaskOutputOptions(task.Task, out);
    EXPECT_EQ(out.RecordingTime, c.RecordingTime);
    EXPECT_EQ(out.CropTop, c.CropTop > 0 ? c.CropTop : -1);
    // A row with any crop sets all four margins.
    EXPECT_EQ(out.CropLeft, c.CropLeft);
    EXPECT_EQ(out.CropBottom, c.CropLeft);
    // The path handed back to the caller has to be the one the engine will write, and its claim
    // must already exist before the task runs.
    EXPECT_EQ(task.Output, out.FileName);
    EXPECT_TRUE(std::filesystem::exists(OutputClaimPath(task.Output)));
  }
  // Both rows went through the same component, so their tasks add up.
  EXPECT_EQ(Component.TaskCount(), 2);
}

// Each row fails at a different stage: no source, a folder in its place, a file that is no film,
// and a good source whose encoder does not exist. In each case the result carries the reason and a
// task number of -1.
TEST_F(BatchStartTest, FailuresNameTheirReasonAndLeaveNothingBehind) {
  TTempDir sources;
  const std::string damaged = sources.File("damaged.mkv");
  // The folder bears a film's extension, so a check of the name alone would let it through.
  std::filesystem::create_directory(sources.File("folder.mkv"));
  {
    std::FILE *file = std::fopen(damaged.c_str(), "wb");
    std::fputs("this is no film", file);
    std::fclose(file);
  }
  struct TCase {
    std::string Source;
    std::string Codec;
    TRowFailure Failure;
    std::string Detail;
  };
  for (const TCase &c : {TCase{sources.File("gone.mkv"), "mpeg4", TRowFailure::Missing, ""},
                         TCase{sources.File("folder.mkv"), "mpeg4", TRowFailure::Folder, ""},
                         TCase{damaged, "mpeg4", TRowFailure::Unreadable, ""},
                         TCase{Clip(), "no_such_encoder", TRowFailure::OutputFailed, "no_such_encoder"}}) {
    TlvFilesRecord row;
    row.SourceFile = c.Source;
    const TPreparedTask task = Prepare(row, c.Codec);
    EXPECT_EQ(task.Failure, c.Failure) << c.Source;
    EXPECT_EQ(task.Task, -1);
    // The detail only has to contain the expected text, which leaves the rest of the message free
    // to change.
    EXPECT_NE(task.Detail.find(c.Detail), std::string::npos) << task.Detail;
  }
  // Counted after all four rows, so this also covers the one that got as far as setting up its
  // output.
  EXPECT_EQ(Component.TaskCount(), 0);
  // No claim, no partial file: the folder is as it was.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

// The stored numbers do not run in order of priority: 0 is idle, while 1 to 3 go down from normal.
// They are pinned one by one because reordering them would change the meaning of settings already
// saved.
TEST(StoredPriority, MapsTheFourChoicesAndLeavesOthers) {
  EXPECT_EQ(PriorityOfSetting(0), tpIdle);
  EXPECT_EQ(PriorityOfSetting(1), tpNormal);
  EXPECT_EQ(PriorityOfSetting(2), tpLower);
  EXPECT_EQ(PriorityOfSetting(3), tpLowest);
  EXPECT_FALSE(PriorityOfSetting(4));
  EXPECT_FALSE(PriorityOfSetting(-1));
}

TEST(ProgressFigures, PercentIsGuardedAndClamped) {
  EXPECT_EQ(ProgressPercent(500, 1000), 50);
  // Rounded down, so 99.9 percent does not show as finished.
  EXPECT_EQ(ProgressPercent(999, 1000), 99);
  EXPECT_EQ(ProgressPercent(1500, 1000), 100);
  EXPECT_EQ(ProgressPercent(-20, 1000), 0);
  // A total of zero or less cannot be divided by and is turned away before the calculation.
  EXPECT_FALSE(ProgressPercent(500, 0));
  EXPECT_FALSE(ProgressPercent(500, -1));
}

// Names of up to 50 characters stay as they are. Longer ones keep their first 44 characters and
// add three dots and the extension without its own dot, which makes 50 again: 44 + 3 + 3.
TEST(ProgressFigures, LongOutputNamesKeepTheirStartAndExtension) {
  const std::string fifty = "/home/user/videoconverter/" + std::string(20, 'a') + ".mp4";
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(ShortOutputName(fifty), fifty);
  const std::string sixty = "/home/user/videoconverter/" + std::string(30, 'b') + ".mp4";
  EXPECT_EQ(ShortOutputName(sixty), sixty.substr(0, 44) + "...mp4");
  // Characters, not bytes: 60 Chinese characters are cut after the 44th whole one.
  std::string chinese;
  // 56 characters plus ".avi" make 60, but each of the 56 takes three bytes in UTF-8, so a cut by
  // bytes would land far too early.
  for (int i = 0; i < 56; ++i) chinese += "视";
  chinese += ".avi";
  std::string kept;
  for (int i = 0; i < 44; ++i) kept += "视";
  EXPECT_EQ(ShortOutputName(chinese), kept + "...avi");
}

// Times are passed in as milliseconds rather than read from a clock, so the figures can be checked
// exactly and without waiting.
TEST(ProgressFigures, SpeedAndTimesLeft) {
  TRunEstimate estimate;
  estimate.BeginTask(10000, 60000, 30000);
  // Half a second after the start is too short a span for a speed.
  estimate.Update(10500, 1000, 60000);
  EXPECT_FALSE(estimate.Speed()) << "too early to say";
  // 8000 ms of film in 4000 ms of running time is a speed of 2. The 52000 ms still to convert then
  // take 26000 ms, and the 30000 ms of later files add 15000.
  estimate.Update(14000, 8000, 60000);
  ASSERT_TRUE(estimate.Speed());
  EXPECT_DOUBLE_EQ(*estimate.Speed(), 2.0);
  EXPECT_EQ(estimate.TaskLeftMs(), 26000);
  EXPECT_EQ(estimate.BatchLeftMs(), 26000 + 15000);
  // An unknown length takes away the time left but not the speed, which needs only the position
  // and the elapsed time.
  estimate.Update(15000, 10000, -1);
  EXPECT_TRUE(estimate.Speed());
  EXPECT_FALSE(estimate.TaskLeftMs()) << "no length, no time left";
  EXPECT_EQ(FormatClock(3725), "1:02:05");

  // A file at 4x paused for a minute still reads 4x, and its time left is not stretched.
  TRunEstimate paused;
  paused.BeginTask(0, 120000, 0);
  paused.Update(5000, 20000, 120000);
  EXPECT_DOUBLE_EQ(*paused.Speed(), 4.0);
  paused.Pause(5000);
  paused.Update(35000, 20000, 120000);  // reports may come while paused
  EXPECT_DOUBLE_EQ(*paused.Speed(), 4.0);
  paused.Resume(65000);
  // 70000 ms on the clock less 60000 paused leaves 10000 for 40000 ms of film, hence 4. The
  // remaining 80000 then need 20000.
  paused.Update(70000, 40000, 120000);
  EXPECT_DOUBLE_EQ(*paused.Speed(), 4.0);
  EXPECT_EQ(paused.TaskLeftMs(), 20000);
  // The next task of a paused batch starts paused.
  paused.Pause(71000);
  paused.BeginTask(72000, 8000, 0);
  // Only the 2000 ms after this call count for the new task, so its 8000 ms of film again read as
  // 4x.
  paused.Resume(90000);
  paused.Update(92000, 8000, 8000);
  EXPECT_DOUBLE_EQ(*paused.Speed(), 4.0);
  EXPECT_EQ(FormatClock(-5), "0:00:00");
}

// Follows a journal through a batch: empty before it begins, then holding the rows not yet done,
// and gone from disk once the batch ends.
TEST(BatchJournal, KeepsTheRowsNotConvertedWithTheirEdits) {
  TTempDir folder;
  TBatchJournal journal(folder.File("journal.ini"));
  EXPECT_TRUE(journal.Unfinished().empty());
  std::vector<TlvFilesRecord> rows(3);
  // Each row gets its own start time and crop, so a mix-up of rows would show in the values read
  // back.
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].SourceFile = folder.File("clip" + std::to_string(i) + ".mkv");
    rows[i].StartTime = 1000 * static_cast<int>(i);
    rows[i].TrimLength = 500;
    rows[i].CropRight = 2 * static_cast<int>(i);
    rows[i].ZoomMode = "full";
  }
  journal.Begin(rows);
  // Done takes the row's position in the list given to Begin. With the middle row finished, rows 0
  // and 2 remain in their order, so left[1] carries a start of 2000 and a crop of 4.
  journal.Done(1);
  const std::vector<TlvFilesRecord> left = journal.Unfinished();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].SourceFile, rows[0].SourceFile);
  EXPECT_EQ(left[1].SourceFile, rows[2].SourceFile);
  EXPECT_EQ(left[1].StartTime, 2000);
  EXPECT_EQ(left[1].TrimLength, 500);
  EXPECT_EQ(left[1].CropRight, 4);
  EXPECT_EQ(left[1].ZoomMode, "full");
  journal.End();
  EXPECT_TRUE(journal.Unfinished().empty());
  EXPECT_FALSE(std::filesystem::exists(journal.Path()));
}

}  // namespace
