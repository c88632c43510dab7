#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/SourceFileRecord.h"
#include "cli/CliArguments.h"
#include "cli/ProgressDisplay.h"

namespace marvo {
struct TAutoCrop;
class TFFmpegVCL;
class TPlainDispatcher;
class TOutputPlanner;
class TBatchRunner;
struct TOutputOptions;
struct TInputOptions;
}  // namespace marvo

namespace marvo::cli {

// Exit statuses of marvoconv.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

// What a search for black bars found, as a note of the command line.
std::string AutoCropNote(const TAutoCrop &found);

// A source with the trim and crop of the command line. With "--crop auto" the source's black bars
// are looked for now, and `note` is told what was found.
TlvFilesRecord RowOfArguments(const TCliOptions &options, const std::string &source,
                              const std::function<void(const std::string &)> &note = {});

// One command-line conversion: prepares a task per source the way the batch start of the main
// window does (probe, options records, output naming, the profile builder), runs them through the
// conversion component from this (main) thread's dispatcher, a window of files at a time, and
// reports each file. A file that fails is reported and the others still run.
class TConversionRun {
 public:
  TConversionRun(const TCliOptions &options, std::FILE *out, std::FILE *err);
  ~TConversionRun();
  TConversionRun(const TConversionRun &) = delete;
  TConversionRun &operator=(const TConversionRun &) = delete;

  // Each file with edits of its own (a queue's items), in the order of the options' files; without
  // them every file takes the trim and crop of the options.
  void SetRows(std::vector<TlvFilesRecord> rows) { FRows = std::move(rows); }
  // The exit status: ExitOk only when every file converted.
  int Run();
  // After Run: the outputs made, in the order of the files.
  std::vector<std::string> Outputs() const;
  // From a signal handler: stop the run as soon as the main thread looks.
  static void RequestStop();

 private:
  struct TJob {
    std::string Source;
    std::string Output;
    bool Running = false;  // prepared and not yet reported (main thread only)
    bool Finished = false;
    bool Ok = false;
    std::string Label;   // "[k/n]" among the run's tasks
    bool Shown = false;  // has a live line (main thread only)
    std::string Error;
    std::string Warning;       // of a converted file: its output is short of its source
    std::string LastLogError;  // the last error line of the task's log, to explain a failure
    TFileProgress Progress;
    bool ProgressChanged = false;
    // Its edits once worked out: a crop found in its pictures serves both passes.
    std::optional<TlvFilesRecord> Row;
  };

  // Plans the output, builds the records and appends the task: its index, or -1 with job.Error.
  // `pass` is 0 for a run of one pass, else 1 or 2.
  int PrepareJob(TJob &job, int profile, const std::string &suffix, int pass);
  void AddPassOptions(TOutputOptions &out, const TJob &job, int pass);
  bool OpenOutputFolder(std::string &folder);
  void MakeRunner(int profile, const std::string &suffix);
  void Tick();
  void Fail(TJob &job, const std::string &message);

  const TCliOptions FOptions;
  std::FILE *FOut;
  std::FILE *FErr;
  std::unique_ptr<TPlainDispatcher> FDispatcher;
  std::unique_ptr<TFFmpegVCL> FComponent;
  std::unique_ptr<TProgressDisplay> FDisplay;
  std::unique_ptr<TOutputPlanner> FPlanner;
  std::unique_ptr<TBatchRunner> FRunner;  // goes before the component
  std::function<void()> FTick;
  std::vector<TJob> FJobs;
  std::vector<TlvFilesRecord> FRows;
  std::string FSettingsFile;
  bool FRaw = false;

  // Written by the component's events on worker threads, read by the main thread.
  std::mutex FLock;
  std::atomic<bool> FRunEnded{false};
  bool FStopSent = false;
};

}  // namespace marvo::cli
