#pragma once

#include <map>
#include <string>
#include <vector>

namespace marvo {

// What marvoconv keeps of a batch it handed to Slurm as a job array, so that its state can be told
// later from the job number alone. Slurm's own accounting may be missing (a cluster without its
// database); the array's tasks therefore leave their own result files beside their logs.
struct TSlurmJobRecord {
  std::string Queue;  // the queue file, absolute
  std::string Logs;   // the folder of the tasks' logs and result files (on storage all nodes share)
  int Items = 0;      // the queue's items, numbered from 1
  // Each array task converts this many items in turn: task t (1, 1 + K, 1 + 2K, ...) takes the
  // items t .. t + K - 1. Records of jobs from before grouping have one item per task.
  int ItemsPerTask = 1;
};

// The array task (its index) that converts `item`.
int SlurmTaskOfItem(const TSlurmJobRecord &record, int item);

// "<state folder>slurm/<job>.ini" (app/SettingsPlace.h). A record an earlier version left in
// "<settings folder>slurm/" is moved there first (or, when it cannot be, its path is given).
std::string SlurmJobRecordPath(const std::string &settingsFile, const std::string &job);
// Throws std::runtime_error when it cannot be written.
void SaveSlurmJobRecord(const std::string &path, const TSlurmJobRecord &record);
// Throws std::runtime_error naming the job when the record is missing or damaged.
TSlurmJobRecord LoadSlurmJobRecord(const std::string &path, const std::string &job);

// The log of an array task (standard output and error together; named after the task's index,
// which is its first item) and the result file each item gets when its conversion ends.
std::string SlurmTaskLog(const std::string &logs, const std::string &job, int task);
std::string SlurmTaskResult(const std::string &logs, const std::string &job, int item);
// A task names its items' result files by a prefix ("<logs>/<job>_"): item N's is "<prefix>N.result".
std::string ItemResultFile(const std::string &prefix, int item);
// The result file of a run: its exit status and, when it made one, its output. Never throws (a
// task that cannot write it is reported as ended without a result).
void WriteRunResult(const std::string &path, int status, const std::string &output = std::string());
struct TRunResult {
  int Status = -1;
  std::string Output;  // empty when the run names none
};
// False when there is no result file (or it cannot be read).
bool ReadRunResult(const std::string &path, TRunResult &result);

// The line a task writes into its log before each item it converts, so that a log of several
// items tells whose lines follow, and the item it opens (0 for any other line).
std::string ItemHeading(int item, int items, const std::string &source);
int ItemOfHeading(const std::string &line);

// The tasks Slurm still holds, from `squeue -h -r -o "%K %T"` (array index and state per line),
// item -> state ("PENDING", "RUNNING", "COMPLETING", ...). Lines that are not understood are skipped.
std::map<int, std::string> ParseQueuedTasks(const std::string &squeueOutput);

struct TSlurmJobStatus {
  int Items = 0;
  int Done = 0;
  int Running = 0;  // started and not ended (running, completing, suspended)
  int Pending = 0;  // waiting to start, or to start again
  int Failed = 0;
  // item -> why: the error lines of its log, or what is known when there are none.
  std::map<int, std::string> Failures;
  bool Ended() const { return Running == 0 && Pending == 0; }
};

// The state of each item: done when its result file says so (a task run again skips it); else,
// while Slurm holds its task, pending, or in a running task failed (a result of this run: a task
// clears its items' old results when it starts), running (the first item without a result) or
// pending (the items after it); else its result file (failed), else failed without a result
// (killed, out of time, or its node lost).
TSlurmJobStatus SlurmJobStatus(const TSlurmJobRecord &record, const std::string &job,
                               const std::map<int, std::string> &queued);

// Why an item failed, from its task's log: the program's error lines ("marvoconv: ...") and
// Slurm's ("slurmstepd: error: ...", e.g. a time limit), else its last line. In a log of several
// items only the lines under the item's heading count; 0 takes the whole log.
std::string FailureOfLog(const std::string &logPath, int item = 0);

}  // namespace marvo
