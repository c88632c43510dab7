#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FFmpegVCL.h"

namespace marvo {

// Runs a batch of any size through the conversion component a window of tasks at a time. A job's
// files are opened only when its window is about to run (the component opens a task's input and
// outputs as it is appended), so the descriptors and the memory a batch takes do not grow with its
// number of files. The command line and the main window's batch both run their jobs through it.
//
// A batch of two passes runs each window twice: first every job's pass 1, then the pass 2 of the
// jobs whose pass 1 finished. Each job gets a private folder for its statistics (PassLogFile),
// made when its window starts and removed when the job is done with it.
//
// Main thread only (the component's dispatcher thread). The runner takes the component's OnLog,
// OnProgress and OnTerminate events for the batch's life and hands them on by job number.
class TBatchRunner {
 public:
  struct THandlers {
    // Appends the task of job `job` for pass `pass` (0 for a batch of one pass, else 1 or 2) to the
    // component (probing, naming and option building are the caller's) and answers the task's
    // index, or -1 when the job cannot run (the handler has said why). Called on the main thread
    // right before the job's window starts.
    std::function<int(int job, int pass)> Prepare;
    // The events of a job's task, from the thread that runs it, under the component's event lock.
    std::function<void(int job, int pass, bool finished, bool exception, const std::string &message)> Terminate;
    std::function<void(int job, int frameNumber, int fps, int currentDuration, float quality, float bitRate,
                       int64_t currentSize, int totalOutputDuration)>
        Progress;
    // `job` is -1 for a line of no job's task.
    std::function<void(int job, TLogLevel level, const std::string &line)> Log;
    // Every job ended (or the batch was stopped and the running ones ended). On the main thread.
    std::function<void()> Ended;
  };

  TBatchRunner(TFFmpegVCL &component, THandlers handlers);
  ~TBatchRunner();
  TBatchRunner(const TBatchRunner &) = delete;
  TBatchRunner &operator=(const TBatchRunner &) = delete;

  // Runs jobs 0 .. jobCount-1 in order, `parallel` at a time as StartTasks does (<= 0: one at a
  // time in the main thread), in one pass or two.
  void Start(int jobCount, int parallel, bool twoPasses = false);
  // No further job starts; the running ones are asked to stop. Ended follows once they have.
  void Stop();
  bool Running() const { return FRunning; }
  // The statistics name ("passlogfile") of a job of a two-pass batch while its window runs:
  // "<private folder>/stats". Empty when the folder could not be made or the job is not running.
  std::string PassLogFile(int job) const;
  // That private folder itself, where a first pass may also put its output.
  std::string PassFolder(int job) const;
  // Tasks open at once for a parallel count: enough that parallel tasks rarely wait for the
  // slowest of a window, few enough for any descriptor limit.
  static int WindowSize(int parallel);

 private:
  void WireEvents();
  void RoundEnded();
  void StartRound(const std::vector<int> &jobs, int pass);
  void OpenWindow();
  void Finish();
  void RemovePassLogs();
  int JobOfTask(int task) const;

  TFFmpegVCL &FComponent;
  THandlers FHandlers;
  int FJobCount = 0;
  int FParallel = 1;
  bool FTwoPasses = false;
  int FNextJob = 0;
  int FPass = 0;  // of the running round
  bool FRunning = false;
  bool FStopped = false;
  std::vector<int> FWindow;        // the jobs of the running window
  std::map<int, bool> FPassOneOk;  // of the window's jobs (under FLock)
  std::map<int, std::string> FPassLogFolders;
  mutable std::mutex FLock;
  std::vector<int> FJobOfTask;  // the running round's task -> job
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace marvo
