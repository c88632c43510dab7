#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/BatchStart.h"
#include "app/WatchRules.h"

namespace marvo {

class TBatchRunner;
class TFFmpegVCL;
class TOutputPlanner;

struct TWatchOptions {
  TWatchSettings Rules;
  // A full look at the folder this often even without a change notice: network folders send none.
  int RescanMs = 30000;
  int Profile = -1;  // < 0: no profile, only what Adjust adds
  std::string Suffix;
  int Jobs = 1;
  TBatchStart::TAdjust Adjust;
};

// A watch folder as a job: files that arrive in the folder are converted once they have settled,
// each once (the state file in the output folder remembers them across runs), the originals moved
// to the done folder when one is given. The caller passes on change notices of the folders named
// by FoldersChanged (Changed); without them the watch still finds files at every rescan.
//
// Main thread only (the component's dispatcher thread); its handlers are called there too.
class TFolderWatcher {
 public:
  struct THandlers {
    std::function<void(const std::string &source, const std::string &output)> Started;
    // A file's result: converted (record.Output, and `moved` the original's new place when it was
    // moved) or failed (record.Message).
    std::function<void(const std::string &source, const TWatchRecord &record, const std::string &moved)> Finished;
    // Something went wrong around the conversions (the state file, a move, the folder itself).
    std::function<void(const std::string &message)> Warning;
    // The folders a notifier should watch, whenever they change.
    std::function<void(const std::vector<std::string> &folders)> FoldersChanged;
    // After Stop, once no conversion runs any more.
    std::function<void()> Stopped;
  };

  // The component must have its media libraries loaded; it must outlive the watcher.
  TFolderWatcher(TFFmpegVCL &component, TWatchOptions options, THandlers handlers);
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher &) = delete;
  TFolderWatcher &operator=(const TFolderWatcher &) = delete;

  // Reads the state file and looks at the folder for the first time. Answers why the folder
  // cannot be watched (empty when it can).
  std::string Start();
  // A change notice: look again soon.
  void Changed();
  // Stops the conversions that run (their outputs go; the files are converted again next time).
  void Stop();
  bool Stopping() const { return FStopping; }

  int ConvertedCount() const { return FConverted; }
  int FailedCount() const { return FFailed; }
  // The file being converted and its percentage (-1 when unknown); empty when none.
  std::string CurrentFile(int &percent) const;

 private:
  struct TJob {
    TWatchedFile File;
    std::string Output;
    bool Ended = false;
    bool Ok = false;
    bool Stopped = false;
    TRowFailure PrepareFailure = TRowFailure::None;
    std::string Error;
    std::string Warning;
    std::string LastLogError;
    int Percent = -1;
  };
  using TClock = std::chrono::steady_clock;

  int64_t NowMs() const;
  void ScheduleScan(int delayMs);
  void Scan();
  void StartRound(std::vector<TWatchedFile> files);
  int PrepareJob(int job);
  void JobEnded(int job);
  void RoundEnded();
  bool EnsureOutputFolder();
  void Save(const std::string &path);
  void Warn(const std::string &message);

  TFFmpegVCL &FComponent;
  TWatchOptions FOptions;
  THandlers FHandlers;
  TWatchRules FRules;
  std::unique_ptr<TOutputPlanner> FPlanner;
  std::unique_ptr<TBatchRunner> FRunner;
  TClock::time_point FStartTime = TClock::now();
  std::vector<std::string> FFolders;
  std::vector<std::pair<uint64_t, uint64_t>> FFolderIds;
  std::string FLastWarning;
  bool FStopping = false;
  bool FRoundRunning = false;
  int64_t FScheduledAt = -1;  // of the next scan, -1 when none is due
  uint64_t FScanToken = 0;
  int FConverted = 0;
  int FFailed = 0;

  // The round's jobs: written by the runner's events on worker threads, under FLock.
  mutable std::mutex FLock;
  std::vector<TJob> FJobs;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Why a source could not become a task, in words.
std::string PreparedFailureText(const TPreparedTask &prepared, const std::string &outputFolder);

}  // namespace marvo
