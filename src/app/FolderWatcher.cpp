#include "app/FolderWatcher.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "app/BatchRunner.h"
#include "app/OutputNaming.h"
#include "app/WatchOutputTrouble.h"
#include "app/WatchScan.h"
#include "common/Convert.h"
#include "common/PartialFile.h"
#include "common/Paths.h"
#include "engine/FFmpegVCL.h"

namespace marvo {

namespace {

// A change notice usually comes as a burst of them: one look after the burst is enough.
constexpr int ChangeDelayMs = 250;
// A settling file is looked at again a little after it could be ready, never in a busy loop.
constexpr int SettleMarginMs = 20;
// A watched folder that went away sends no notice when it comes back: it is looked for this often.
constexpr int MissingFolderLookMs = 1000;

// Tells whether the file is still the one the scan saw: size and modification time, in
// nanoseconds, must both match. A file that is gone counts as changed.
bool SameAsOnDisk(const TWatchedFile &file) {
  struct stat info;
  if (stat(file.Path.c_str(), &info) != 0) return false;
  const int64_t mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return info.st_size == file.Size && mtime == file.MTimeNs;
}

// Whether a folder of the last look is there again as another folder (removed and made anew).
bool FolderMadeAnew(const std::vector<std::string> &folders, const std::vector<std::pair<uint64_t, uint64_t>> &ids,
                    const TWatchScan &scan) {
  std::map<std::string, std::pair<uint64_t, uint64_t>> before;
  for (size_t i = 0; i < folders.size() && i < ids.size(); ++i) before[folders[i]] = ids[i];
  for (size_t i = 0; i < scan.Folders.size() && i < scan.FolderIds.size(); ++i) {
    const auto found = before.find(scan.Folders[i]);
    if (found != before.end() && found->second != scan.FolderIds[i]) return true;
  }
  return false;
}

}  // namespace

std::string PreparedFailureText(const TPreparedTask &prepared, const std::string &outputFolder) {
  switch (prepared.Failure) {
    case TRowFailure::None:
      return std::string();
    case TRowFailure::Folder:
      return "is a folder, not a media file";
    case TRowFailure::Missing:
      return "no such file";
    case TRowFailure::Unreadable:
      return "not a media file we can read (" + prepared.Detail + ")";
    case TRowFailure::NoOutputName:
      return "no output name can be claimed in " + outputFolder;
    case TRowFailure::BadSettings:
      return "the profile's settings hold a bad value: " + prepared.Detail;
    case TRowFailure::NoSound:
      return "has no sound to convert into a sound-only file";
    case TRowFailure::InputFailed:
    case TRowFailure::Refused:
      return prepared.Detail;
    case TRowFailure::OutputFailed:
      return "cannot make " + prepared.Output + ": " + prepared.Detail;
  }
  return prepared.Detail;
}

TFolderWatcher::TFolderWatcher(TFFmpegVCL &component, TWatchOptions options, THandlers handlers)
    : FComponent(component), FOptions(std::move(options)), FHandlers(std::move(handlers)), FRules(FOptions.Rules) {}

TFolderWatcher::~TFolderWatcher() {
  // Dropped before the runner, so that calls still queued in the dispatcher, which test this
  // pointer, do nothing when their turn comes.
  FAlive.reset();
  // The runner lets go of the component's events; whoever owns the component stops its tasks.
  FRunner.reset();
}

int64_t TFolderWatcher::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FStartTime).count();
}

std::string TFolderWatcher::Start() {
  const TWatchSettings &settings = FOptions.Rules;
  if (!DirectoryExists(settings.Folder) || access(settings.Folder.c_str(), R_OK | X_OK) != 0)
    return "cannot read the folder " + settings.Folder;
  if (!settings.DoneFolder.empty() && settings.DoneFolder == settings.Folder)
    return "the done folder must not be the watched folder";
  const std::string output = IncludeTrailingPathDelimiter(settings.OutputFolder);
  if (!DirectoryExists(output) && !ForceDirectories(output)) return "cannot create the output folder " + output;
  if (access(output.c_str(), W_OK | X_OK) != 0) return "the output folder " + output + " is not writable";

  FRules.Restore(LoadWatchState(WatchStatePath(output)));
  FPlanner = std::make_unique<TOutputPlanner>(output);

  std::weak_ptr<bool> alive = FAlive;
  const auto onMain = [this, alive](std::function<void()> call) {
    FComponent.Dispatcher().Post([alive, call = std::move(call)] {
      if (alive.lock()) call();
    });
  };
  TBatchRunner::THandlers handlers;
  handlers.Prepare = [this](int job, int) { return PrepareJob(job); };
  handlers.Terminate = [this, onMain](int job, int, bool finished, bool exception, const std::string &message) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      TJob &j = FJobs[static_cast<size_t>(job)];
      j.Ended = true;
      j.Ok = finished && !exception;
      j.Stopped = !finished && !exception;
      if (exception) j.Error = message.empty() ? "conversion failed" : message;
      if (finished && !exception) j.Warning = message;  // the output is short of its source
    }
    onMain([this, job] { JobEnded(job); });
  };
  handlers.Progress = [this](int job, int, int, int currentDuration, float, float, int64_t, int totalOutputDuration) {
    std::lock_guard<std::mutex> lock(FLock);
    if (totalOutputDuration > 0)
      FJobs[static_cast<size_t>(job)].Percent =
          static_cast<int>(std::min<int64_t>(100, int64_t{currentDuration} * 100 / totalOutputDuration));
  };
  handlers.Log = [this](int job, TLogLevel level, const std::string &line) {
    if (level > llError || job < 0 || Trim(line).empty()) return;
    std::lock_guard<std::mutex> lock(FLock);
    FJobs[static_cast<size_t>(job)].LastLogError = Trim(line);
  };
  handlers.Ended = [this, onMain] { onMain([this] { RoundEnded(); }); };
  FRunner = std::make_unique<TBatchRunner>(FComponent, std::move(handlers));
  Scan();
  return std::string();
}

void TFolderWatcher::Changed() {
  ScheduleScan(ChangeDelayMs);
}

void TFolderWatcher::ScheduleScan(int delayMs) {
  if (FStopping) return;
  const int64_t due = NowMs() + delayMs;
  // A scan due no later than this one already covers it. With a rescan due at 30000, a change at
  // 5000 sets a scan for 5250, and another change at 5100 asks for 5350 and returns here. The
  // replaced timer still fires, but its token no longer matches.
  if (FScheduledAt >= 0 && FScheduledAt <= due) return;
  FScheduledAt = due;
  const uint64_t token = ++FScanToken;
  std::weak_ptr<bool> alive = FAlive;
  FComponent.Dispatcher().PostDelayed(delayMs, [this, alive, token] {
    if (alive.lock() && token == FScanToken) Scan();
  });
}

void TFolderWatcher::Warn(const std::string &message) {
  // A folder that stays unreadable would say so at every look.
  if (message == FLastWarning) return;
  FLastWarning = message;
  if (FHandlers.Warning) FHandlers.Warning(message);
}

void TFolderWatcher::Scan() {
  FScheduledAt = -1;
  ++FScanToken;
  if (FStopping) return;
  const TWatchScan scan = ScanWatchFolder(FRules);
  if (scan.FolderMissing) {
    Warn("cannot read the folder " + FOptions.Rules.Folder);
    // The notices of the folder that went are dead; the folder's return asks for new ones.
    if (!FFolders.empty()) {
      FFolders.clear();
      FFolderIds.clear();
      if (FHandlers.FoldersChanged) FHandlers.FoldersChanged(FFolders);
    }
    ScheduleScan(std::min(FOptions.RescanMs, MissingFolderLookMs));
    return;
  }
  if (FLastWarning.rfind("cannot read the folder", 0) == 0) FLastWarning.clear();
  if (scan.Folders != FFolders || scan.FolderIds != FFolderIds) {
    // Told again for a folder made anew under a known name: its old notices went with the old one.
    if (FolderMadeAnew(FFolders, FFolderIds, scan) && FHandlers.FoldersChanged) FHandlers.FoldersChanged({});
    FFolders = scan.Folders;
    FFolderIds = scan.FolderIds;
    if (FHandlers.FoldersChanged) FHandlers.FoldersChanged(FFolders);
  }
  const int64_t now = NowMs();
  std::vector<TWatchedFile> ready = FRules.Observe(scan.Files, now);
  if (!FRoundRunning && !ready.empty()) StartRound(std::move(ready));

  int delay = FOptions.RescanMs;
  const std::optional<int64_t> next = FRules.NextReadyAt();
  // Files that are ready but wait for the running round are looked at again when it ends.
  if (next && *next > now) delay = static_cast<int>(std::min<int64_t>(delay, *next - now + SettleMarginMs));
  ScheduleScan(delay);
}

void TFolderWatcher::StartRound(std::vector<TWatchedFile> files) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.clear();
    for (TWatchedFile &file : files) {
      FRules.Begin(file.Path);
      TJob job;
      job.File = std::move(file);
      FJobs.push_back(std::move(job));
    }
  }
  FRoundRunning = true;
  FRunner->Start(static_cast<int>(FJobs.size()), std::max(1, FOptions.Jobs));
}

bool TFolderWatcher::EnsureOutputFolder() {
  const std::string &folder = FOptions.Rules.OutputFolder;
  if (DirectoryExists(folder)) return true;
  if (!ForceDirectories(folder)) return false;
  Warn("the output folder " + folder + " was gone and is made again");
  // The state file went with the folder: what this run knows goes into the new one.
  try {
    SaveWatchState(WatchStatePath(folder), FRules.Records());
  } catch (const std::exception &e) {
    Warn(std::string("the watch's state cannot be saved: ") + e.what());
  }
  return true;
}

int TFolderWatcher::PrepareJob(int job) {
  // Removed while the watch runs (or with the watched folder it lay in): made again, as at the start.
  EnsureOutputFolder();
  TlvFilesRecord row;
  row.SourceFile = FJobs[static_cast<size_t>(job)].File.Path;
  const TPreparedTask prepared =
      TBatchStart(FComponent, *FPlanner, FOptions.Profile, FOptions.Suffix).Prepare(row, {}, {}, FOptions.Adjust);
  std::weak_ptr<bool> alive = FAlive;
  {
    std::lock_guard<std::mutex> lock(FLock);
    TJob &j = FJobs[static_cast<size_t>(job)];
    if (prepared.Failure == TRowFailure::None) {
      j.Output = prepared.Output;
    } else {
      j.Ended = true;
      j.PrepareFailure = prepared.Failure;
      j.Error = PreparedFailureText(prepared, FPlanner->Folder());
    }
  }
  // Told from the main thread's queue, outside the runner's own call.
  FComponent.Dispatcher().Post([this, alive, job, ok = prepared.Failure == TRowFailure::None] {
    if (!alive.lock()) return;
    if (!ok) {
      JobEnded(job);
    } else if (FHandlers.Started) {
      TJob j;
      {
        std::lock_guard<std::mutex> lock(FLock);
        j = FJobs[static_cast<size_t>(job)];
      }
      FHandlers.Started(j.File.Path, j.Output);
    }
  });
  return prepared.Task;
}

void TFolderWatcher::JobEnded(int job) {
  TJob j;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (job >= static_cast<int>(FJobs.size())) return;
    j = FJobs[static_cast<size_t>(job)];
  }
  // The claim is on the planned name; the file itself may have taken the next one, when another
  // program wrote the planned name meanwhile.
  const std::string planned = j.Output;
  if (!planned.empty()) j.Output = TakeCommittedName(planned);
  if (j.Output != planned)
    Warn(j.File.Path + ": " + planned + " was written by someone else meanwhile and is kept; the output is " +
         j.Output);
  if (j.Stopped) {
    // Not a result: the file is converted again when the watch runs next. A stopped conversion may
    // have reached its final name, complete but short; the name is ours while we hold its claim.
    if (!j.Output.empty() && FileExists(j.Output)) std::remove(j.Output.c_str());
    if (!planned.empty()) FPlanner->Release(planned);
    return;
  }
  if (!j.Ok) {
    std::string detail = j.Error;
    if (!j.LastLogError.empty() && detail.find(j.LastLogError) == std::string::npos)
      detail += " (" + j.LastLogError + ")";
    const std::string trouble = OutputSideTrouble(FOptions.Rules.OutputFolder, j.PrepareFailure, detail);
    if (!trouble.empty()) {
      // No verdict on the file: it is tried again, and nothing is written against it.
      if (!planned.empty()) FPlanner->Forget(planned);
      const int pause = FRules.Postpone(j.File.Path, NowMs());
      Warn(j.File.Path + ": " + trouble + "; trying again in " + std::to_string((pause + 999) / 1000) + " s");
      return;
    }
  }
  TWatchRecord record;
  record.Ok = j.Ok;
  std::string moved;
  if (j.Ok) {
    record.Output = j.Output;
  } else {
    record.Message = j.Error.empty() ? "conversion failed" : j.Error;
    if (!j.LastLogError.empty() && record.Message.find(j.LastLogError) == std::string::npos)
      record.Message += " (" + j.LastLogError + ")";
  }
  // Recorded before the claim goes, so that no look at an output folder inside the watched one
  // ever takes the output for a new arrival.
  FRules.Record(j.File, record);
  Save(j.File.Path);
  if (!planned.empty()) FPlanner->Release(planned);
  if (j.Ok) {
    ++FConverted;
    if (!j.Warning.empty()) Warn(j.File.Path + ": " + j.Warning);
    // A file that changed while it converted is converted again, so it stays where it is.
    if (!FOptions.Rules.DoneFolder.empty() && SameAsOnDisk(j.File)) {
      std::string error;
      moved = MoveToDoneFolder(j.File.Path, FOptions.Rules.DoneFolder, error);
      if (moved.empty()) Warn(j.File.Path + ": " + error);
    }
  } else {
    ++FFailed;
  }
  if (FHandlers.Finished) FHandlers.Finished(j.File.Path, record, moved);
}

void TFolderWatcher::Save(const std::string &path) {
  try {
    // at() throws for a path without a record, so FRules.Record has to run before Save.
    SaveWatchState(WatchStatePath(FOptions.Rules.OutputFolder), {{path, FRules.Records().at(path)}});
  } catch (const std::exception &e) {
    Warn(std::string("the watch's state cannot be saved: ") + e.what());
  }
}

void TFolderWatcher::RoundEnded() {
  FRoundRunning = false;
  if (FStopping) {
    if (FHandlers.Stopped) FHandlers.Stopped();
    return;
  }
  Scan();
}

// Stopped is reported once the stop is complete: by RoundEnded if a round is running, otherwise by
// the call posted here, so the handler does not run inside Stop. Raising the token voids the
// pending scan.
void TFolderWatcher::Stop() {
  if (FStopping) return;
  FStopping = true;
  ++FScanToken;
  if (FRoundRunning) {
    FRunner->Stop();
    return;
  }
  std::weak_ptr<bool> alive = FAlive;
  FComponent.Dispatcher().Post([this, alive] {
    if (alive.lock() && FHandlers.Stopped) FHandlers.Stopped();
  });
}

std::string TFolderWatcher::CurrentFile(int &percent) const {
  std::lock_guard<std::mutex> lock(FLock);
  for (const TJob &job : FJobs) {
    // Names the first job in list order that has an output name and has not ended; with several
    // running at once, the others go unnamed. Its percentage stays -1 until progress arrives with
    // a known total length.
    if (job.Ended || job.Output.empty()) continue;
    percent = job.Percent;
    return job.File.Path;
  }
  percent = -1;
  return std::string();
}

}  // namespace marvo
