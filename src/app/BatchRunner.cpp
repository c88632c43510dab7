/*
 * Converts a batch in windows of jobs, so that only a limited number of tasks is open at once.
 * Each window runs as one round, or as two when two passes are asked, the second taking only the
 * jobs whose first pass succeeded. The component reports the end of a round, which is posted to
 * the dispatcher and leads to the next round, the next window or the end. Component events carry
 * task numbers, which a table under the lock turns into job numbers.
 */
#include "app/BatchRunner.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace marvo {

namespace {

constexpr int TasksPerParallelSlot = 4;

// A folder only this user can read, for one job's statistics.
std::string MakePrivateFolder() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/marvo-2pass-XXXXXX";
  // mkdtemp writes the chosen name into the pattern itself. On failure the empty result makes
  // PassLogFile return an empty name too.
  if (!mkdtemp(pattern.data())) return std::string();
  return pattern;
}

}  // namespace

// With 2 files in parallel a window holds 8 jobs; a count below 1 is taken as 1.
int TBatchRunner::WindowSize(int parallel) {
  return TasksPerParallelSlot * std::max(1, parallel);
}

TBatchRunner::TBatchRunner(TFFmpegVCL &component, THandlers handlers)
    : FComponent(component), FHandlers(std::move(handlers)) {}

TBatchRunner::~TBatchRunner() {
  // Dropped first, so that a round end still waiting in the dispatcher finds the token gone and
  // does not touch this object.
  FAlive.reset();
  FComponent.DetachEvents();
  RemovePassLogs();
}

// Gives -1 for a task outside the table, which is also the case while the next round is being
// prepared.
int TBatchRunner::JobOfTask(int task) const {
  std::lock_guard<std::mutex> lock(FLock);
  return task >= 0 && task < static_cast<int>(FJobOfTask.size()) ? FJobOfTask[static_cast<size_t>(task)] : -1;
}

std::string TBatchRunner::PassFolder(int job) const {
  const auto found = FPassLogFolders.find(job);
  return found == FPassLogFolders.end() ? std::string() : found->second;
}

std::string TBatchRunner::PassLogFile(int job) const {
  const std::string folder = PassFolder(job);
  return folder.empty() ? std::string() : folder + "/stats";
}

void TBatchRunner::WireEvents() {
  std::weak_ptr<bool> alive = FAlive;
  FComponent.AssignEvents([&](TCustomFFmpegVCL &c) {
    c.OnTerminate = [this, alive](int index, bool finished, bool exception, const std::string &message) {
      // A negative index stands for the end of the whole round, not of one task.
      if (index >= 0) {
        const int job = JobOfTask(index);
        if (job < 0) return;
        {
          std::lock_guard<std::mutex> lock(FLock);
          if (FPass == 1) FPassOneOk[job] = finished && !exception;
        }
        if (FHandlers.Terminate) FHandlers.Terminate(job, FPass, finished, exception, message);
        return;
      }
      // The round's tasks have all ended; what follows is done from the main thread, where tasks
      // may be removed.
      FComponent.Dispatcher().Post([this, alive] {
        if (alive.lock()) RoundEnded();
      });
    };
    c.OnProgress = [this](int index, int frameNumber, int fps, int currentDuration, float quality, float bitRate,
                          int64_t currentSize, int totalOutputDuration) {
      const int job = JobOfTask(index);
      if (job >= 0 && FHandlers.Progress)
        FHandlers.Progress(job, frameNumber, fps, currentDuration, quality, bitRate, currentSize, totalOutputDuration);
    };
    c.OnLog = [this](int index, TLogLevel level, const std::string &line) {
      if (FHandlers.Log) FHandlers.Log(JobOfTask(index), level, line);
    };
  });
}

void TBatchRunner::Start(int jobCount, int parallel, bool twoPasses) {
  FJobCount = jobCount;
  FParallel = parallel;
  FTwoPasses = twoPasses;
  FNextJob = 0;
  FStopped = false;
  FRunning = true;
  WireEvents();
  OpenWindow();
}

// Only asks the tasks to stop. Once the round's end arrives, RoundEnded opens a window that stays
// empty, and that finishes the batch.
void TBatchRunner::Stop() {
  if (!FRunning || FStopped) return;
  FStopped = true;
  FComponent.StopTasks();
}

void TBatchRunner::OpenWindow() {
  // Both passes of the previous window are over by now, so its statistics are no longer needed.
  RemovePassLogs();
  FWindow.clear();
  while (!FStopped && FNextJob < FJobCount && static_cast<int>(FWindow.size()) < WindowSize(FParallel))
    FWindow.push_back(FNextJob++);
  if (FWindow.empty()) {
    Finish();
    return;
  }
  if (FTwoPasses)
    for (int job : FWindow) FPassLogFolders[job] = MakePrivateFolder();
  StartRound(FWindow, FTwoPasses ? 1 : 0);
}

void TBatchRunner::StartRound(const std::vector<int> &jobs, int pass) {
  // Every task of the last round has ended: their files are let go before the next are opened.
  FComponent.RemoveAllTasks();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobOfTask.clear();
    FPass = pass;
  }
  std::vector<int> jobOfTask;
  for (int job : jobs) {
    if (FStopped) break;
    const int task = FHandlers.Prepare ? FHandlers.Prepare(job, pass) : -1;
    // A refused job is skipped, so task and job numbers drift apart: if Prepare gives 0 and 1 for
    // jobs 4 and 6, the table becomes {4, 6}.
    if (task < 0) continue;
    if (task >= static_cast<int>(jobOfTask.size())) jobOfTask.resize(static_cast<size_t>(task) + 1, -1);
    jobOfTask[static_cast<size_t>(task)] = job;
  }
  if (FComponent.TaskCount() == 0) {
    // Nothing of this round runs; the next is begun afresh from the main thread's queue.
    std::weak_ptr<bool> alive = FAlive;
    // Posted rather than called, so that many windows without a runnable job do not nest ever
    // deeper calls.
    FComponent.Dispatcher().Post([this, alive] {
      if (alive.lock()) RoundEnded();
    });
    return;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The table must be in place before the tasks start, since their events look up jobs in it.
    FJobOfTask = std::move(jobOfTask);
  }
  FComponent.StartTasks(FParallel);
}

void TBatchRunner::RoundEnded() {
  if (FPass == 1 && !FStopped) {
    std::vector<int> second;
    {
      std::lock_guard<std::mutex> lock(FLock);
      for (int job : FWindow)
        if (FPassOneOk[job]) second.push_back(job);
      FPassOneOk.clear();
    }
    StartRound(second, 2);
    return;
  }
  OpenWindow();
}

void TBatchRunner::Finish() {
  FComponent.RemoveAllTasks();
  RemovePassLogs();
  // Cleared before the handler runs, which therefore sees the runner idle.
  FRunning = false;
  if (FHandlers.Ended) FHandlers.Ended();
}

void TBatchRunner::RemovePassLogs() {
  for (const auto &entry : FPassLogFolders) {
    std::error_code error;
    // The error code form does not throw on a failed removal, which matters because the destructor
    // comes through here.
    if (!entry.second.empty()) std::filesystem::remove_all(entry.second, error);
  }
  FPassLogFolders.clear();
}

}  // namespace marvo
