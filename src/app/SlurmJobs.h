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
  int Items = 0;      // the array's tasks are numbered 1..Items, as the queue's items
};

// "<settings folder>slurm/<job>.ini". Throws std::runtime_error when it cannot be written.
std::string SlurmJobRecordPath(const std::string &settingsFile, const std::string &job);
void SaveSlurmJobRecord(const std::string &path, const TSlurmJobRecord &record);
// Throws std::runtime_error naming the job when the record is missing or damaged.
TSlurmJobRecord LoadSlurmJobRecord(const std::string &path, const std::string &job);

// The log of an array task (standard output and error together) and the result file the task
// writes when its conversion ends.
std::string SlurmTaskLog(const std::string &logs, const std::string &job, int item);
std::string SlurmTaskResult(const std::string &logs, const std::string &job, int item);
// The result file of a run: its exit status. Never throws (a task that cannot write it is reported
// as ended without a result).
void WriteRunResult(const std::string &path, int status);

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

// The state of each item: held by Slurm (pending or running), else its result file (done or
// failed), else failed without a result (killed, out of time, or its node lost).
TSlurmJobStatus SlurmJobStatus(const TSlurmJobRecord &record, const std::string &job,
                               const std::map<int, std::string> &queued);

// Why a task failed, from its log: the program's error lines ("marvoconv: ...") and Slurm's
// ("slurmstepd: error: ...", e.g. a time limit), else its last line.
std::string FailureOfLog(const std::string &logPath);

}  // namespace marvo
