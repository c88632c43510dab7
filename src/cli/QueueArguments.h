#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvo::cli {

struct TCliOptions;

// The options of queue files and of spreading a queue over a Slurm cluster.
struct TQueueOptions {
  std::string SaveQueue;                  // --save-queue FILE: the batch of the other arguments is written there
  std::string Queue;                      // --queue FILE: the batch to convert
  int Item = 0;                           // --item N or FIRST-LAST: the first item (from 1); 0: every item
  int LastItem = 0;                       // the last item of --item (Item for a single one)
  std::string ResultFile;                 // --result-file FILE: the run's exit status goes there
  std::string ResultPrefix;               // --result-prefix P: each item N's exit status goes to P<N>.result
  bool Slurm = false;                     // --slurm: submit the batch as one Slurm job array
  std::vector<std::string> SlurmOptions;  // --slurm-opt, each one sbatch argument, in order
  int ItemsPerTask = 1;                   // --slurm-items-per-task K: items one array task converts in turn
  std::string SlurmStatus;                // --slurm-status JOB
  bool Wait = false;                      // --wait: until every task of the job has ended
  bool AutoJobs = false;                  // -j 0 was given: one file per core, counted from the queue

  // Whether any of these options was given: the run is the queue command's, not a plain conversion.
  bool Given() const {
    return !SaveQueue.empty() || !Queue.empty() || Slurm || !SlurmStatus.empty() || !ResultPrefix.empty() ||
           ItemsPerTask != 1;
  }
};

// When `arg` is one of the options above, takes its value (if it has one) from `value` and answers
// true. Throws ECliUsage for a bad value.
bool ParseQueueOption(const std::string &arg, const std::function<std::string()> &value, TQueueOptions &queue);

// Checks that the queue options fit each other and the rest of the command line, once all are read.
// Throws ECliUsage.
void CheckQueueOptions(TCliOptions &options);

// Their lines of the --help text.
std::string QueueUsageText();

}  // namespace marvo::cli
