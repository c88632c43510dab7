/*
 * Converts the given sources one job at a time or several at once and reports each result. Run
 * settles the profile, output folder and extension, loads the media libraries, sizes FJobs and
 * hands a TBatchRunner its callbacks. The runner asks PrepareJob for a task per job and pass,
 * while progress, log and end reports are stored in FJobs under FLock. A repeating Tick on the
 * main thread carries those fields to the display and gives output names back. The callbacks use
 * FPlanner, FRaw and FJobs, so these must be set before the runner starts.
 */
#include "cli/ConversionRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/AutoCrop.h"
#include "app/BatchRunner.h"
#include "app/BatchStart.h"
#include "app/GlobalUnit.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/SettingsKeys.h"
#include "app/UserProfiles.h"
#include "cli/EngineOptionLines.h"
#include "cli/ProfileLookup.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/MainThreadDispatcher.h"
#include "common/PartialFile.h"
#include "common/Paths.h"
#include "engine/FFmpegVCL.h"

namespace marvo::cli {

namespace {

// Shared by the whole process, because a signal handler has no run object to address. Nothing here
// clears it, so a run started later in the same process stops at its first tick.
std::atomic<bool> StopRequested{false};

// The live display is redrawn this often.
constexpr int TickMs = 250;

// Used when there is neither a profile to name an extension nor an --ext.
constexpr char RawExtension[] = "mkv";

}  // namespace

// The margins are printed in the T,B,L,R order that --crop takes, so they can be typed back. For a
// 1920x1080 source with 140 rows found at top and bottom the note reads "crop 140,140,0,0 leaves
// 1920x800".
std::string AutoCropNote(const TAutoCrop &found) {
  if (!found.Ok) return "no black bars could be looked for (" + found.Error + ")";
  const TMargins &crop = found.Margins;
  if (crop == TMargins{}) return "no black bars found";
  return Format("black bars found: crop %d,%d,%d,%d leaves %dx%d", crop.Top, crop.Bottom, crop.Left, crop.Right,
                found.Width - crop.Left - crop.Right, found.Height - crop.Top - crop.Bottom);
}

// A failed search for black bars does not fail the row: the margins in the result are copied as
// they are and the note gives the reason. Without HasCrop the row keeps its default margins.
TlvFilesRecord RowOfArguments(const TCliOptions &options, const std::string &source,
                              const std::function<void(const std::string &)> &note) {
  TlvFilesRecord row;
  row.SourceFile = source;
  row.StartTime = options.StartMs;
  row.TrimLength = options.LengthMs;
  if (options.HasCrop && options.Crop.Auto) {
    const TAutoCrop found = FindAutoCrop(source);
    row.CropTop = found.Margins.Top;
    row.CropBottom = found.Margins.Bottom;
    row.CropLeft = found.Margins.Left;
    row.CropRight = found.Margins.Right;
    if (note) note(AutoCropNote(found));
  } else if (options.HasCrop) {
    row.CropTop = options.Crop.Top;
    row.CropBottom = options.Crop.Bottom;
    row.CropLeft = options.Crop.Left;
    row.CropRight = options.Crop.Right;
  }
  return row;
}

// Only sets the atomic flag, since little else is allowed inside a signal handler. The next Tick
// does the actual stopping.
void TConversionRun::RequestStop() {
  StopRequested = true;
}

// The component takes a reference to the dispatcher, so FDispatcher must stay declared before
// FComponent in the class: members are built in declaration order, not in the order of this list.
// FPlanner and FRunner stay null until Run makes them.
TConversionRun::TConversionRun(const TCliOptions &options, std::FILE *out, std::FILE *err)
    : FOptions(options),
      FOut(out),
      FErr(err),
      FDispatcher(std::make_unique<TPlainDispatcher>()),
      FComponent(std::make_unique<TFFmpegVCL>(*FDispatcher)),
      FDisplay(std::make_unique<TProgressDisplay>(err, isatty(fileno(err)) != 0)) {}

TConversionRun::~TConversionRun() {
  // The runner lets go of the component's events under its event lock; the component then stops
  // and waits for its tasks, firing nothing while it goes.
  FRunner.reset();
  FComponent.reset();
}

// Tick passes over a job whose Running was never set, so a job refused before its first task has
// to be reported here.
void TConversionRun::Fail(TJob &job, const std::string &message) {
  job.Finished = true;
  job.Ok = false;
  job.Error = message;
  FDisplay->Message(FErr, "marvoconv: " + job.Source + ": " + message);
}

bool TConversionRun::OpenOutputFolder(std::string &folder) {
  if (FOptions.OutputFolder.empty()) {
    // The stored folder, with the window's fallback to the default folder when it cannot be made.
    folder = PrepareOutputFolder(FSettingsFile, [this](const std::string &warning) {
      FDisplay->Message(FErr, "marvoconv: warning: " + warning);
    });
  } else {
    folder = IncludeTrailingPathDelimiter(FOptions.OutputFolder);
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
      FDisplay->Message(FErr, "marvoconv: cannot create the output folder " + FOptions.OutputFolder);
      return false;
    }
  }
  // Making a file in a folder needs both write and search permission. Checking once before the
  // jobs start gives one message instead of a failure for every file.
  if (!DirectoryExists(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
    FDisplay->Message(FErr, "marvoconv: the output folder " + folder + " is not writable");
    return false;
  }
  return true;
}

// Called by the runner's Prepare handler for each pass of a job. A result of -1 means that Fail
// has already recorded and reported the reason.
int TConversionRun::PrepareJob(TJob &job, int profile, const std::string &suffix, int pass) {
  // The number comes from the job's position, so `job` must be an element of FJobs and not a copy.
  const int jobNumber = static_cast<int>(&job - FJobs.data());
  if (pass > 0 && FRunner->PassFolder(jobNumber).empty()) {
    Fail(job, "no private folder for the two-pass statistics can be made");
    return -1;
  }
  // Rows given through SetRows are matched by position; a file beyond their end falls back to the
  // trim and crop of the command line. The result is kept, so a second pass does not search for
  // black bars again.
  if (!job.Row)
    job.Row = static_cast<size_t>(jobNumber) < FRows.size()
                  ? FRows[static_cast<size_t>(jobNumber)]
                  : RowOfArguments(FOptions, job.Source, [&](const std::string &note) {
                      FDisplay->Message(FErr, "marvoconv: " + job.Source + ": note: " + note);
                    });
  TlvFilesRecord row = *job.Row;
  // The file list decides what is read, even if a supplied row names another source.
  row.SourceFile = job.Source;
  // The second pass writes the output that the first claimed; a first pass writes into the job's
  // private folder, so the final name only ever gets the result.
  const std::string output = pass == 2 ? job.Output : std::string();
  const std::string target = pass == 1 ? FRunner->PassFolder(jobNumber) + "/pass1" + suffix : std::string();
  TBatchStart start(*FComponent, *FPlanner, FRaw ? -1 : profile, suffix);
  TLoudnessRequest loudness;
  // Fields are set only when asked for, which leaves the profile's own loudness settings in force
  // otherwise. A gain of 0 therefore counts as not given.
  if (FOptions.Normalize) loudness.Normalize = true;
  if (FOptions.GainDb != 0) loudness.GainDb = FOptions.GainDb;
  // The measuring pass runs before the conversion's own progress: said once as it starts.
  bool measuring = false;
  start.SetLoudness(loudness, [&](double) {
    if (!measuring) FDisplay->Message(FErr, "marvoconv: " + job.Source + ": measuring loudness");
    measuring = true;
    return true;
  });
  start.SetSoundOverride(FOptions.Sound);
  const TPreparedTask prepared = start.Prepare(row, output, target, [&](TInputOptions &, TOutputOptions &out) {
    AddEngineOptions(out, FOptions.EngineOptions);
    if (pass > 0) AddPassOptions(out, job, pass);
  });
  // Only None returns a task index; the failures leave the switch for the -1 below.
  switch (prepared.Failure) {
    case TRowFailure::None:
      job.Output = prepared.Output;
      job.Running = true;
      for (const std::string &notice : prepared.Notices)
        FDisplay->Message(FErr, "marvoconv: " + job.Source + ": note: " + notice);
      return prepared.Task;
    case TRowFailure::Folder:
      Fail(job, "is a folder, not a media file");
      break;
    case TRowFailure::Missing:
      Fail(job, "no such file");
      break;
    case TRowFailure::Unreadable:
      Fail(job, "not a media file we can read (" + prepared.Detail + ")");
      break;
    case TRowFailure::NoOutputName:
      Fail(job, "no output name can be claimed in " + prepared.Detail);
      break;
    case TRowFailure::BadSettings:
      Fail(job, Format("the settings of profile %d hold a bad value: %s", profile, prepared.Detail.c_str()));
      break;
    case TRowFailure::NoSound:
      Fail(job, "has no sound to convert into a sound-only file");
      break;
    case TRowFailure::InputFailed:
    case TRowFailure::Refused:
      Fail(job, prepared.Detail);
      break;
    case TRowFailure::OutputFailed:
      Fail(job, "cannot make " + prepared.Output + ": " + prepared.Detail);
      break;
  }
  return -1;
}

// Both passes must arrive at the same statistics name, as the second reads what the first wrote.
// It depends only on the job number and the options, so it does not change between them.
void TConversionRun::AddPassOptions(TOutputOptions &out, const TJob &job, int pass) {
  const int jobNumber = static_cast<int>(&job - FJobs.data());
  // The statistics of each file are its own: in the runner's private folder, or under the user's
  // name with the file's number when the run converts several files.
  std::string logName = FRunner->PassLogFile(jobNumber);
  // The last passlogfile among the options wins. With passlogfile=stats and three files, the
  // second file uses "stats-2"; a single file keeps "stats". The runner's own name gets no number.
  for (const std::string &line : FOptions.EngineOptions)
    if (line.rfind("passlogfile=", 0) == 0) logName = line.substr(std::strlen("passlogfile="));
  if (logName != FRunner->PassLogFile(jobNumber) && FJobs.size() > 1) logName += Format("-%d", jobNumber + 1);
  AddEngineOptions(out, {Format("pass=%d", pass), "passlogfile=" + logName});
}

// The handlers run long after this method has returned, so profile and suffix are captured by
// value.
void TConversionRun::MakeRunner(int profile, const std::string &suffix) {
  TBatchRunner::THandlers handlers;
  handlers.Prepare = [this, profile, suffix](int job, int pass) {
    return PrepareJob(FJobs[static_cast<size_t>(job)], profile, suffix, pass);
  };
  // Only stores the newest figures, replacing those not yet drawn. Drawing is left to Tick, so
  // frequent reports do not cause frequent redraws.
  handlers.Progress = [this](int job, int, int, int currentDuration, float, float, int64_t currentSize,
                             int totalOutputDuration) {
    std::lock_guard<std::mutex> lock(FLock);
    TJob &j = FJobs[static_cast<size_t>(job)];
    j.Progress = {currentDuration, totalOutputDuration, currentSize};
    j.ProgressChanged = true;
  };
  handlers.Terminate = [this](int job, int pass, bool finished, bool exception, const std::string &message) {
    // A first pass that went well is only half of the file's work.
    if (pass == 1 && finished && !exception) return;
    std::lock_guard<std::mutex> lock(FLock);
    TJob &j = FJobs[static_cast<size_t>(job)];
    j.Finished = true;
    j.Ok = finished && !exception;
    // Tick compares Error with the exact text "stopped" to decide whether to delete an output, so
    // the two places must change together. A message that comes with a finished conversion is a
    // warning, not a failure.
    if (exception)
      j.Error = message.empty() ? "conversion failed" : message;
    else if (!finished)
      j.Error = "stopped";
    else
      j.Warning = message;
    FDispatcher->Post([] {});  // wakes the main thread
  };
  handlers.Log = [this](int job, TLogLevel level, const std::string &line) {
    if (FOptions.Verbose) {
      // A negative job number marks a line that belongs to no file. The name and line are copied
      // into the posted call, because it prints later on the main thread.
      const std::string who = job >= 0 ? ExtractFileName(FJobs[static_cast<size_t>(job)].Source) : "engine";
      FDispatcher->Post([this, who, line] { FDisplay->Message(FErr, who + ": " + line); });
    }
    // Only non-blank lines at llError or a lower level that belong to a job are remembered, and a
    // later one replaces the earlier.
    if (level > llError || job < 0 || Trim(line).empty()) return;
    std::lock_guard<std::mutex> lock(FLock);
    FJobs[static_cast<size_t>(job)].LastLogError = Trim(line);
  };
  // Ends both the wait in Run and the reposting of the tick.
  handlers.Ended = [this] { FRunEnded = true; };
  FRunner = std::make_unique<TBatchRunner>(*FComponent, std::move(handlers));
}

void TConversionRun::Tick() {
  // FStopSent keeps Stop from being sent again on later ticks, and also decides the exit status of
  // Run.
  if (StopRequested && !FStopSent) {
    FStopSent = true;
    FDisplay->Message(FErr, "marvoconv: stopping");
    FRunner->Stop();
  }
  // Ended jobs are collected under the lock and reported after it is released, so the workers'
  // callbacks do not wait for printing and file operations. The pointers stay valid because FJobs
  // is not resized during the run.
  std::vector<TJob *> ended;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (size_t i = 0; i < FJobs.size(); ++i) {
      TJob &job = FJobs[i];
      // Skips jobs not yet prepared, refused during preparation or already reported.
      if (!job.Running) continue;
      if (job.Finished) {
        ended.push_back(&job);
        continue;
      }
      if (job.ProgressChanged) {
        // Files waiting for their turn get no line until their first report.
        if (!job.Shown) FDisplay->Begin(static_cast<int>(i), job.Label, ExtractFileName(job.Output));
        job.Shown = true;
        FDisplay->Update(static_cast<int>(i), job.Progress);
        job.ProgressChanged = false;
      }
    }
  }
  for (TJob *job : ended) {
    FDisplay->End(static_cast<int>(job - FJobs.data()));
    // The claim is on the planned name; the file itself may have taken the next one.
    const std::string planned = job->Output;
    job->Output = TakeCommittedName(planned);
    if (job->Output != planned)
      FDisplay->Message(FErr, "marvoconv: " + job->Source + ": note: " + planned +
                                  " was written by someone else meanwhile and is kept; the output is " + job->Output);
    if (job->Ok) {
      // Finished output paths are all that goes to FOut; notes, warnings and errors go to FErr, so
      // a script can read the paths alone.
      FDisplay->Message(FOut, job->Output);
      if (!job->Warning.empty()) FDisplay->Message(FErr, "marvoconv: warning: " + job->Source + ": " + job->Warning);
    } else {
      std::string message = job->Error;
      // The log line is added only if the error does not already contain it: "conversion failed"
      // with the log line "disk full" becomes "conversion failed (disk full)".
      if (!job->LastLogError.empty() && message.find(job->LastLogError) == std::string::npos)
        message += " (" + job->LastLogError + ")";
      // A failed conversion never reaches its final name; a stopped one may have, complete but
      // short, and is no result either. The name is this run's: it holds the claim.
      if (job->Error == "stopped" && FileExists(job->Output)) std::remove(job->Output.c_str());
      FDisplay->Message(FErr, "marvoconv: " + job->Source + ": " + message);
    }
    // The claim was made on the planned name, so that name is released, whatever the file ended up
    // being called. This comes after the removal above, which relies on the claim still being
    // held.
    FPlanner->Release(planned);
    job->Running = false;  // reported
  }
  FDisplay->Refresh();
}

// Failed files are left out, so positions need not match the file list: if the second of three
// files fails, two paths are returned.
std::vector<std::string> TConversionRun::Outputs() const {
  std::vector<std::string> outputs;
  for (const TJob &job : FJobs)
    if (job.Ok) outputs.push_back(job.Output);
  return outputs;
}

// Setup problems end the run before any job starts, by ExitFailed or by an exception such as
// ECliUsage for an unknown stored profile.
int TConversionRun::Run() {
  // A command line none of whose files is there converts nothing, so it writes nothing either: no
  // settings, no output folder.
  const auto missing = [](const std::string &file) {
    // The error_code form does not throw on a file system error; a path that cannot be examined
    // counts as missing.
    std::error_code error;
    return !std::filesystem::exists(file, error);
  };
  // One existing file is enough to go on, and PrepareJob then reports the missing ones singly.
  // Runs with rows of their own skip this check.
  if (FRows.empty() && !FOptions.Files.empty() && std::all_of(FOptions.Files.begin(), FOptions.Files.end(), missing)) {
    for (const std::string &file : FOptions.Files) FDisplay->Message(FErr, "marvoconv: " + file + ": no such file");
    return ExitFailed;
  }
  int profile = -1;
  FRaw = IsRawProfile(FOptions.Profile);
  FSettingsFile = GlobalObject().SettingsFile();
  if (!FRaw) {
    if (FOptions.Profile.empty()) {
      profile =
          TIniFile(FSettingsFile).ReadInteger(settings::Section, settings::OutPutFormat, settings::OutPutFormatDefault);
      if (!IsProfileIndex(profile))
        throw ECliUsage(Format("the stored current profile %d is not in the catalogue; choose one with -p", profile));
    } else {
      profile = ResolveProfile(FOptions.Profile);
    }
    try {
      // A profile the user never saved gets its default choice, as the settings dialog would store.
      // Settings writes of other processes are serialised with this one, so nothing is lost.
      TProfileChoice(GlobalObject()).EnsureProfileSection(profile);
    } catch (const std::exception &e) {
      std::fprintf(FErr, "marvoconv: profile %d cannot be used: %s\n", profile, e.what());
      return ExitFailed;
    }
  }

  std::string extension = FOptions.Extension;
  // An --ext wins over everything, then comes the raw default, then the extension of the profile.
  if (extension.empty()) extension = FRaw ? RawExtension : ProfileFileExt(LoadProfileDocument(GlobalObject()), profile);

  std::string folder;
  if (!OpenOutputFolder(folder)) return ExitFailed;

  if (!FComponent->LoadMediaLibraries()) {
    std::fprintf(FErr, "marvoconv: %s\n", FComponent->LastErrorMessage().c_str());
    return ExitFailed;
  }
  FComponent->SetLogLevel(FOptions.Verbose ? llInfo : llError);
  ApplyStoredPriority(*FComponent, TIniFile(FSettingsFile).Load());

  FPlanner = std::make_unique<TOutputPlanner>(folder);
  // Sized once, before any handler exists. Job numbers, label order and the pointers in Tick all
  // rely on the vector not changing afterwards.
  FJobs.resize(FOptions.Files.size());
  const int total = static_cast<int>(FJobs.size());
  for (int i = 0; i < total; ++i) {
    FJobs[static_cast<size_t>(i)].Source = FOptions.Files[static_cast<size_t>(i)];
    FJobs[static_cast<size_t>(i)].Label = Format("[%d/%d]", i + 1, total);
  }

  MakeRunner(profile, OutputSuffix(extension));
  // Kept in a member because the function posts itself again and so must outlive each call.
  FTick = [this] {
    Tick();
    if (!FRunEnded) FDispatcher->PostDelayed(TickMs, FTick);
  };
  FDispatcher->PostDelayed(TickMs, FTick);
  FRunner->Start(total, FOptions.Jobs, FOptions.TwoPass);
  // The main thread works through posted calls here, ticks and verbose log lines included, until
  // the runner reports its end.
  FDispatcher->RunUntil([this] { return FRunEnded.load(); });
  // The run can end between two timed ticks; this last one reports the jobs that finished since
  // the previous one.
  Tick();
  FDisplay->Clear();

  bool allOk = true;
  // A job that never started still has Ok false and so counts as failed.
  for (const TJob &job : FJobs) allOk = allOk && job.Ok;
  // A stop outranks the results: the status is ExitInterrupted even if every file had converted by
  // then.
  if (FStopSent) return ExitInterrupted;
  return allOk ? ExitOk : ExitFailed;
}

}  // namespace marvo::cli
