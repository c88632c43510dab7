#include <gtest/gtest.h>

#include <fstream>

#include "app/SlurmJobs.h"
#include "support/TestSupport.h"

using namespace marvo;
using marvo::test::TTempDir;

// Each item's state from what Slurm still holds, the result files and the logs: held tasks are
// pending or running whatever an earlier run left; a result decides done or failed; no result is
// a task that was killed, and its log says why.
TEST(SlurmJobs, EveryItemGetsItsStateAndEveryFailureItsReason) {
  TTempDir dir;
  const TSlurmJobRecord record{dir.File("q.marvoqueue"), dir.Path(), 6};
  const std::string job = "17";
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 1), 0);
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 2), 1);
  std::ofstream(SlurmTaskLog(dir.Path(), job, 2))
      << "[1/1] clip.mkv 50%\r[1/1] clip.mkv 100%\r\nmarvoconv: /in/b.mkv: not a media file we can read (x)\n";
  std::ofstream(SlurmTaskLog(dir.Path(), job, 3))
      << "[1/1] c.mkv 10%\n"
      << "slurmstepd: error: *** JOB 17 ON vm CANCELLED AT 2026-12-15T23:00:00 "
         "DUE TO TIME LIMIT ***\n";
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 5), 1);  // an earlier run of a task queued again
  const auto queued = ParseQueuedTasks("4 RUNNING\n5 PENDING\n6 COMPLETING\nnot a line\n0 RUNNING\n");
  EXPECT_EQ(queued.size(), 3u);

  const TSlurmJobStatus status = SlurmJobStatus(record, job, queued);
  EXPECT_EQ(status.Items, 6);
  EXPECT_EQ(status.Done, 1);
  EXPECT_EQ(status.Running, 2);
  EXPECT_EQ(status.Pending, 1);
  EXPECT_EQ(status.Failed, 2);
  EXPECT_FALSE(status.Ended());
  ASSERT_EQ(status.Failures.size(), 2u);
  EXPECT_EQ(status.Failures.at(2), "marvoconv: /in/b.mkv: not a media file we can read (x)");
  EXPECT_NE(status.Failures.at(3).find("ended without a result"), std::string::npos);
  EXPECT_NE(status.Failures.at(3).find("DUE TO TIME LIMIT"), std::string::npos);

  const TSlurmJobStatus ended = SlurmJobStatus(record, job, {});
  EXPECT_TRUE(ended.Ended());
  EXPECT_EQ(ended.Failed, 5);
  EXPECT_NE(ended.Failures.at(4).find("no log"), std::string::npos);
}

TEST(SlurmJobs, TheJobRecordIsFoundByItsNumber) {
  TTempDir dir;
  const std::string path = SlurmJobRecordPath(dir.File("marvovideoconverter.ini"), "4711");
  EXPECT_EQ(path, dir.File("slurm/4711.ini"));
  EXPECT_THROW(LoadSlurmJobRecord(path, "4711"), std::runtime_error);
  SaveSlurmJobRecord(path, {"/q/a.marvoqueue", "/out/slurm-logs", 20});
  const TSlurmJobRecord record = LoadSlurmJobRecord(path, "4711");
  EXPECT_EQ(record.Queue, "/q/a.marvoqueue");
  EXPECT_EQ(record.Logs, "/out/slurm-logs");
  EXPECT_EQ(record.Items, 20);
  std::ofstream(path, std::ios::trunc) << "[job]\nItems=many\n";
  EXPECT_THROW(LoadSlurmJobRecord(path, "4711"), std::runtime_error);
}
