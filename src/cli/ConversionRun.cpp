#include "cli/ConversionRun.h"

#include <unistd.h>

#include <cstdio>

#include "app/GlobalUnit.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/SettingsKeys.h"
#include "app/TaskOptionsBuilder.h"
#include "cli/EngineOptionLines.h"
#include "cli/ProfileLookup.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "engine/FFmpegVCL.h"
#include "engine/MainThreadDispatcher.h"

namespace marvo::cli {

namespace {

std::atomic<bool> StopRequested{false};

// The live display is redrawn this often.
constexpr int TickMs = 250;

constexpr char RawExtension[] = "mkv";

}  // namespace

void TConversionRun::RequestStop() {
  StopRequested = true;
}

TConversionRun::TConversionRun(const TCliOptions &options, std::FILE *out, std::FILE *err)
    : FOptions(options),
      FOut(out),
      FErr(err),
      FDispatcher(std::make_unique<TPlainDispatcher>()),
      FComponent(std::make_unique<TFFmpegVCL>(*FDispatcher)),
      FDisplay(std::make_unique<TProgressDisplay>(err, isatty(fileno(err)) != 0)) {}

TConversionRun::~TConversionRun() {
  // The component stops and waits for its tasks; their events must not reach a half-gone run.
  if (FComponent) {
    FComponent->OnProgress = nullptr;
    FComponent->OnTerminate = nullptr;
    FComponent->OnLog = nullptr;
    FComponent.reset();
  }
}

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
  if (!DirectoryExists(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
    FDisplay->Message(FErr, "marvoconv: the output folder " + folder + " is not writable");
    return false;
  }
  return true;
}

bool TConversionRun::PrepareJob(TJob &job, int profile, const std::string &suffix) {
  if (DirectoryExists(job.Source)) {
    Fail(job, "is a folder, not a media file");
    return false;
  }
  if (!FileExists(job.Source)) {
    Fail(job, "no such file");
    return false;
  }

  // The same road as the window's batch start: probe the source, fill the records, let the
  // profile add its choices, then make the task.
  TAVProbe &probe = FComponent->Probe();
  if (!probe.LoadFile(job.Source)) {
    Fail(job, "not a media file we can read (" + probe.LastError() + ")");
    return false;
  }

  TlvFilesRecord row;
  row.SourceFile = job.Source;
  row.StartTime = FOptions.StartMs;
  row.TrimLength = FOptions.LengthMs;
  if (FOptions.HasCrop) {
    row.CropTop = FOptions.Crop.Top;
    row.CropBottom = FOptions.Crop.Bottom;
    row.CropLeft = FOptions.Crop.Left;
    row.CropRight = FOptions.Crop.Right;
  }

  TInputOptions in;
  in.FileName = job.Source;
  in.FileFormat = probe.ForcedFormat();
  if (row.StartTime >= 0) in.StartTime = row.StartTime;

  job.Output = FPlanner->Plan(probe.FileName(), suffix);

  TOutputOptions out;
  out.FileName = job.Output;
  if (row.HasCrop()) {
    out.CropTop = row.CropTop;
    out.CropLeft = row.CropLeft;
    out.CropBottom = row.CropBottom;
    out.CropRight = row.CropRight;
  }
  if (row.TrimLength > 0) out.RecordingTime = row.TrimLength;

  if (!FRaw) {
    try {
      TTaskOptionsBuilder(GlobalObject()).BuildTaskOptions(row, profile, out, in, probe);
    } catch (const EConvertError &e) {
      probe.Close();
      Fail(job, Format("the settings of profile %d hold a bad value: %s", profile, e.what()));
      return false;
    }
  }
  AddEngineOptions(out, FOptions.EngineOptions);
  probe.Close();

  const int task = FComponent->AppendInputFile(job.Source, &in);
  if (task < 0) {
    Fail(job, FComponent->LastErrorMessage());
    return false;
  }
  if (!FComponent->AppendOutputFile(task, job.Output, &out)) {
    const std::string message = FComponent->LastErrorMessage();
    FComponent->RemoveTask(task);
    Fail(job, "cannot make " + job.Output + ": " + message);
    return false;
  }
  job.Task = task;
  return true;
}

void TConversionRun::WireEvents() {
  FComponent->OnProgress = [this](int index, int, int, int currentDuration, float, float, int64_t currentSize,
                                  int totalOutputDuration) {
    std::lock_guard<std::mutex> lock(FLock);
    if (index < 0 || index >= static_cast<int>(FJobOfTask.size())) return;
    TJob &job = FJobs[static_cast<size_t>(FJobOfTask[static_cast<size_t>(index)])];
    job.Progress = {currentDuration, totalOutputDuration, currentSize};
    job.ProgressChanged = true;
  };
  FComponent->OnTerminate = [this](int index, bool finished, bool exception, const std::string &message) {
    if (index < 0) {
      FRunEnded = true;
      FDispatcher->Post([] {});  // wakes the main thread
      return;
    }
    std::lock_guard<std::mutex> lock(FLock);
    if (index >= static_cast<int>(FJobOfTask.size())) return;
    TJob &job = FJobs[static_cast<size_t>(FJobOfTask[static_cast<size_t>(index)])];
    job.Finished = true;
    job.Ok = finished && !exception;
    if (exception)
      job.Error = message.empty() ? "conversion failed" : message;
    else if (!finished)
      job.Error = "stopped";
  };
  FComponent->OnLog = [this](int index, TLogLevel level, const std::string &line) {
    if (FOptions.Verbose) {
      FDispatcher->Post([this, index, line] {
        const std::string who =
            index >= 0 && index < static_cast<int>(FJobOfTask.size())
                ? ExtractFileName(FJobs[static_cast<size_t>(FJobOfTask[static_cast<size_t>(index)])].Source)
                : std::string("engine");
        FDisplay->Message(FErr, who + ": " + line);
      });
    }
    if (level > llError || index < 0 || Trim(line).empty()) return;
    std::lock_guard<std::mutex> lock(FLock);
    if (index < static_cast<int>(FJobOfTask.size()))
      FJobs[static_cast<size_t>(FJobOfTask[static_cast<size_t>(index)])].LastLogError = Trim(line);
  };
}

void TConversionRun::Tick() {
  if (StopRequested && !FStopSent) {
    FStopSent = true;
    FDisplay->Message(FErr, "marvoconv: stopping");
    FComponent->StopTasks();
  }
  std::vector<TJob *> ended;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (size_t i = 0; i < FJobs.size(); ++i) {
      TJob &job = FJobs[i];
      if (job.Task < 0) continue;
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
    if (job->Ok) {
      FDisplay->Message(FOut, job->Output);
    } else {
      std::string message = job->Error;
      if (!job->LastLogError.empty() && message.find(job->LastLogError) == std::string::npos)
        message += " (" + job->LastLogError + ")";
      // What a failed run leaves is no usable file; the name was free when the run planned it.
      if (FileExists(job->Output)) std::remove(job->Output.c_str());
      FDisplay->Message(FErr, "marvoconv: " + job->Source + ": " + message);
    }
    job->Task = -1;  // reported
  }
  FDisplay->Refresh();
}

int TConversionRun::Run() {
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
      // Another marvoconv writing the settings file at the same moment may replace the file with
      // its own older copy, so the section is checked and, if lost that way, written again.
      TProfileChoice choice(GlobalObject());
      for (int attempt = 0; attempt < 5; ++attempt) {
        choice.EnsureProfileSection(profile);
        if (TIniFile(FSettingsFile).SectionExists(ProfileSectionName(profile))) break;
      }
    } catch (const std::exception &e) {
      std::fprintf(FErr, "marvoconv: profile %d cannot be used: %s\n", profile, e.what());
      return ExitFailed;
    }
  }

  std::string extension = FOptions.Extension;
  if (extension.empty())
    extension = FRaw ? RawExtension : ProfileFileExt(TIniFile(GlobalObject().ProfileFile()), profile);

  std::string folder;
  if (!OpenOutputFolder(folder)) return ExitFailed;

  if (!FComponent->LoadMediaLibraries()) {
    std::fprintf(FErr, "marvoconv: %s\n", FComponent->LastErrorMessage().c_str());
    return ExitFailed;
  }
  FComponent->SetLogLevel(FOptions.Verbose ? llInfo : llError);

  FPlanner = std::make_unique<TOutputPlanner>(folder);
  FJobs.resize(FOptions.Files.size());
  for (size_t i = 0; i < FOptions.Files.size(); ++i) {
    FJobs[i].Source = FOptions.Files[i];
    if (PrepareJob(FJobs[i], profile, "." + extension)) FJobOfTask.push_back(static_cast<int>(i));
  }

  if (!FJobOfTask.empty()) {
    const int total = static_cast<int>(FJobOfTask.size());
    for (int k = 0; k < total; ++k)
      FJobs[static_cast<size_t>(FJobOfTask[static_cast<size_t>(k)])].Label = Format("[%d/%d]", k + 1, total);
    WireEvents();
    FTick = [this] {
      Tick();
      if (!FRunEnded) FDispatcher->PostDelayed(TickMs, FTick);
    };
    FDispatcher->PostDelayed(TickMs, FTick);
    FComponent->StartTasks(FOptions.Jobs);
    FDispatcher->RunUntil([this] { return FRunEnded.load(); });
    Tick();
    FDisplay->Clear();
  }

  bool allOk = true;
  for (const TJob &job : FJobs) allOk = allOk && job.Ok;
  if (FStopSent) return ExitInterrupted;
  return allOk ? ExitOk : ExitFailed;
}

}  // namespace marvo::cli
