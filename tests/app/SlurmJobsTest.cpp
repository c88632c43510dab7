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

// Tasks of three items each (1-3, 4-6, 7): each item is told apart inside its task's log by its
// heading; in a running task the items before the running one have their results, the ones after
// it wait; a task killed in the middle fails the item it was on with Slurm's reason and the items
// after it as never reached.
TEST(SlurmJobs, ItemsOfAGroupedTaskAreToldApart) {
  TTempDir dir;
  const TSlurmJobRecord record{dir.File("q.marvoqueue"), dir.Path(), 7, 3};
  const std::string job = "23";
  EXPECT_EQ(SlurmTaskOfItem(record, 1), 1);
  EXPECT_EQ(SlurmTaskOfItem(record, 3), 1);
  EXPECT_EQ(SlurmTaskOfItem(record, 4), 4);
  EXPECT_EQ(SlurmTaskOfItem(record, 7), 7);
  std::ofstream(SlurmTaskLog(dir.Path(), job, 1))
      << ItemHeading(1, 7, "/in/a.mkv") << "\n/out/a_(new).mkv\n"
      << ItemHeading(2, 7, "/in/b.mkv") << "\n[1/1] b_(new).mkv 3%\r\nmarvoconv: /in/b.mkv: not a media file\n"
      << ItemHeading(3, 7, "/in/c.mkv") << "\nmarvoconv: /in/c.mkv: note: no sound\n/out/c_(new).mkv\n";
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 1), 0, dir.File("a_(new).mkv"));
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 2), 1);
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 3), 0, dir.File("c_(new).mkv"));
  std::ofstream(SlurmTaskLog(dir.Path(), job, 4)) << ItemHeading(4, 7, "/in/d.mkv") << "\n/out/d_(new).mkv\n"
                                                  << ItemHeading(5, 7, "/in/e.mkv") << "\n[1/1] e_(new).mkv 10%\n";
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 4), 0, dir.File("d_(new).mkv"));
  WriteRunResult(SlurmTaskResult(dir.Path(), job, 7), 1);  // an earlier run of a task queued again

  TSlurmJobStatus status = SlurmJobStatus(record, job, ParseQueuedTasks("4 RUNNING\n7 PENDING\n"));
  EXPECT_EQ(status.Done, 3);
  EXPECT_EQ(status.Running, 1);  // item 5
  EXPECT_EQ(status.Pending, 2);  // items 6 and 7
  EXPECT_EQ(status.Failed, 1);
  ASSERT_EQ(status.Failures.count(2), 1u);
  EXPECT_EQ(status.Failures.at(2), "marvoconv: /in/b.mkv: not a media file");

  std::ofstream(SlurmTaskLog(dir.Path(), job, 4), std::ios::app)
      << "slurmstepd: error: *** JOB 24 ON vm CANCELLED AT 2026-12-16T01:00:00 DUE TO TIME LIMIT ***\n";
  status = SlurmJobStatus(record, job, {});
  EXPECT_TRUE(status.Ended());
  EXPECT_EQ(status.Done, 3);
  EXPECT_EQ(status.Failed, 4);
  EXPECT_NE(status.Failures.at(5).find("ended without a result"), std::string::npos);
  EXPECT_NE(status.Failures.at(5).find("DUE TO TIME LIMIT"), std::string::npos);
  EXPECT_NE(status.Failures.at(6).find("its task ended before its turn: slurmstepd: error:"), std::string::npos)
      << status.Failures.at(6);
  EXPECT_EQ(status.Failures.at(7), "no log (" + SlurmTaskLog(dir.Path(), job, 7) + ")");

  TRunResult result;
  ASSERT_TRUE(ReadRunResult(SlurmTaskResult(dir.Path(), job, 3), result));
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Output, dir.File("c_(new).mkv"));
  EXPECT_FALSE(ReadRunResult(SlurmTaskResult(dir.Path(), job, 6), result));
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
  EXPECT_EQ(record.ItemsPerTask, 1);
  SaveSlurmJobRecord(path, {"/q/a.marvoqueue", "/out/slurm-logs", 20, 10});
  EXPECT_EQ(LoadSlurmJobRecord(path, "4711").ItemsPerTask, 10);
  // A record written before tasks took groups has one item per task.
  std::ofstream(path, std::ios::trunc) << "[job]\nQueue=/q/a.marvoqueue\nLogs=/out/slurm-logs\nItems=3\n";
  EXPECT_EQ(LoadSlurmJobRecord(path, "4711").ItemsPerTask, 1);
  std::ofstream(path, std::ios::trunc) << "[job]\nItems=many\n";
  EXPECT_THROW(LoadSlurmJobRecord(path, "4711"), std::runtime_error);
}
