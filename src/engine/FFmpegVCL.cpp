/*
 * Builds the list of conversion tasks and carries the component's settings to the tasks and the
 * media libraries. Loading the libraries comes first, because appending an input is refused until
 * they are there. An input becomes a task whose engine callbacks lead back to the component's
 * Do... slots; outputs are then added to it by index, with options applied both before and after
 * the file is opened. Failures while appending come back as a return value plus FLastErrorMessage,
 * exceptions included. Teardown silences the events before it frees the tasks.
 */
#include "engine/FFmpegVCL.h"

#include <exception>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/EngineLog.h"
#include "engine/Previewer.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

const char *const LibrariesNotLoadedText = "The media libraries are not loaded";

constexpr uint8_t PreviewWindowFlag = 1;
constexpr uint8_t PreviewBitmapFlag = 2;
constexpr int MinProgressIntervalMs = 100;

// Shifts the enum onto the engine's scale, where quiet is -1: llInfo (2) becomes 1, llAll (4)
// becomes 3.
int EngineLevelOf(TLogLevel level) {
  return static_cast<int>(level) - 1;
}

uint8_t ReadPreviewFlags(const TFFmpeg &task) {
  std::lock_guard<std::mutex> lock(PreviewFlagsLock());
  return task.PreviewFlags;
}

}  // namespace

// The inverse of EngineLevelOf, with out-of-range levels clamped: -5 gives llQuiet, 1 gives
// llInfo, 7 gives llAll.
TLogLevel LogLevelOfEngineLevel(int level) {
  if (level < 0) return llQuiet;
  if (level > 3) return llAll;
  return static_cast<TLogLevel>(level + 1);
}

TCustomFFmpegVCL::TCustomFFmpegVCL(TMainThreadDispatcher &dispatcher) : FDispatcher(dispatcher) {
  RegisterLibraryLogSink(this);
}

TCustomFFmpegVCL::~TCustomFFmpegVCL() {
  Shutdown();
}

void TCustomFFmpegVCL::Shutdown() {
  // The derived destructor runs this first and the base destructor calls it again; the exchange
  // turns the second call into a no-op.
  if (FDestroying.exchange(true)) return;
  // Events stop first: what follows stops the tasks, and their notices must find nobody to tell
  // about a component that is going away.
  FAlive.reset();
  UnregisterLibraryLogSink(this);
  { std::lock_guard<std::recursive_mutex> wait(FEventLock); }
  // The event lock was taken and released just before, which waits out a handler running on
  // another thread. It must not be held here: freeing a task waits for its thread, and that thread
  // may need the lock to finish.
  FTasks.Clear();
  FProbe.Close();
}

void TCustomFFmpegVCL::AssignEvents(const std::function<void(TCustomFFmpegVCL &component)> &assign) {
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  assign(*this);
}

void TCustomFFmpegVCL::DetachEvents() {
  AssignEvents([](TCustomFFmpegVCL &c) {
    c.OnBeforeHook = nullptr;
    c.OnCustomHook = nullptr;
    c.OnCustomHookWanted = nullptr;
    c.OnLog = nullptr;
    c.OnPreviewBitmap = nullptr;
    c.OnProgress = nullptr;
    c.OnTerminate = nullptr;
  });
}

// The lambdas keep a bare pointer to the component, so a task must be gone before the component
// is. The casts hold because the sender is the TFFmpeg being wired.
void TCustomFFmpegVCL::WireCallbacks(TFFmpeg &task) {
  task.OnProgressProc = [this](TCustomFFmpeg *sender, int frameNumber, int fps, int currentDuration, float quality,
                               float bitRate, int64_t currentSize, int totalOutputDuration) {
    DoProgress(static_cast<TFFmpeg &>(*sender), frameNumber, fps, currentDuration, quality, bitRate, currentSize,
               totalOutputDuration);
  };
  task.OnTerminateProc = [this](TCustomFFmpeg *sender) { DoTerminate(static_cast<TFFmpeg &>(*sender)); };
}

bool TFFmpegVCL::LoadMediaLibraries(const std::string &folder) {
  if (!folder.empty()) SetLibraryFolder(folder);
  if (!LoadLibraries(EngineLibrarySet)) {
    FLastErrorMessage = LastLoadError();
    return false;
  }
  InstallLibraryLogCallback();
  // A level chosen before loading was only stored, so it is applied again now that the library can
  // take it.
  SetLogLevel(FLogLevel);
  return true;
}

void TFFmpegVCL::RemoveAllTasks() {
  FTasks.Clear();
  FLastErrorMessage.clear();
  FParallelCount = 0;
}

void TFFmpegVCL::RemoveTask(int index) {
  FTasks.Delete(index);
}

int TFFmpegVCL::AppendInputFile(const std::string &fileName, TInputOptions *options) {
  return AppendInputFile(fileName, options, TInputFormatPtr());
}

int TFFmpegVCL::AppendInputFile(const std::string &fileName, TInputOptions *options, TInputFormatPtr loaded) {
  if (!LibrariesLoaded(EngineLibrarySet)) {
    FLastErrorMessage = LibrariesNotLoadedText;
    return -1;
  }
  auto task = std::make_unique<TFFmpeg>();
  // Set before anything else so that messages from preparing and opening are delivered too. They
  // carry index -1, as the task gets its Index only when it joins the list.
  task->OnLogProc = [this](TCustomFFmpeg *sender, int level, const std::string &text) {
    DoLog(static_cast<TFFmpeg *>(sender)->Index, level, text);
  };
  try {
    task->PrepareTask();
    task->SetVerbose(EngineLevelOf(FLogLevel));
    task->SetPreviewFlags(
        static_cast<uint8_t>((FPreview ? PreviewWindowFlag : 0) | (FPreviewBitmap ? PreviewBitmapFlag : 0)));
    task->OnPreviewBitmapProc = [this](TCustomFFmpeg *sender, TBitmap &bitmap, int frameNumber, int64_t pts) {
      DoPreviewBitmap(static_cast<TFFmpeg &>(*sender), bitmap, frameNumber, pts);
    };
    if (options) {
      // Filled in before the copy below, so the caller's record and the task's copy both hold the
      // name.
      if (options->FileName.empty()) options->FileName = fileName;
      task->SetInputOptions(*options);
      task->ApplyExtOptions(options->ExtOptions, false);
      ApplyInputOptionFields(*task, *options);
    } else {
      task->ResetInputOptions();
    }
    if (!task->OpenInputFile(fileName, std::move(loaded))) {
      // The task is destroyed on return; without its log callback, nothing it says while going
      // reaches the component.
      task->OnLogProc = nullptr;
      FLastErrorMessage = task->LastError;
      return -1;
    }
    task->Probe.AttachContext(task->InputFiles.back().Context.get());
    // Wired only after a successful open, so a task that was refused reports no progress or
    // termination through the component.
    WireCallbacks(*task);
    return FTasks.Add(std::move(task));
  } catch (const std::exception &e) {
    FLastErrorMessage = e.what();
    return -1;
  }
}

bool TFFmpegVCL::AppendOutputFile(int index, const std::string &fileName, TOutputOptions *options) {
  // Looked up outside the try block, so a bad index raises EListError to the caller instead of
  // returning false.
  TFFmpeg &task = *FTasks.Items(index);
  try {
    if (options) {
      if (options->FileName.empty()) options->FileName = fileName;
      task.SetOutputOptions(*options);
      ApplyOutputTarget(task, *options);
      task.ApplyExtOptions(options->ExtOptions, false);
      ApplyOutputOptionFields(task, *options);
      // The three hook settings exclude one another: CustomHook wins over BeforeHook, and the time
      // ranges are read only when neither is set.
      if (options->CustomHook) {
        task.OnCustomHookProc = [this](TCustomFFmpeg *sender, TBitmap &bitmap, int frameNumber, int64_t pts,
                                       bool &update, bool &stopHook) {
          DoCustomHook(static_cast<TFFmpeg &>(*sender), bitmap, frameNumber, pts, update, stopHook);
        };
        task.OnCustomHookWantedProc = [this](TCustomFFmpeg *sender) {
          return DoCustomHookWanted(static_cast<TFFmpeg &>(*sender));
        };
      } else if (options->BeforeHook) {
        task.OnBeforeHookProc = [this](TCustomFFmpeg *sender, int64_t pts, THookAction &hookAction) {
          DoBeforeHook(static_cast<TFFmpeg &>(*sender), pts, hookAction);
        };
      } else {
        SetHookRanges(task, ParseHookTimeRanges(options->HookTimeRanges));
      }
      task.ApplyExtOptions(options->LateOptions, false);
    } else {
      task.ResetOutputOptions();
    }
    if (!task.OpenOutputFile(fileName)) {
      FLastErrorMessage = task.LastError;
      return false;
    }
    // Possible only now, since the entry in OutputFiles comes from opening the file.
    if (options && !task.OutputFiles.empty())
      task.OutputFiles.back().Partial.SetKeepExisting(options->KeepExistingFile);
    if (options) {
      // Second pass: a "newaudio" line skipped above takes effect here, when there is an opened
      // output to receive the stream. The other ExtOptions lines are dispatched a second time as
      // well.
      task.ApplyExtOptions(options->ExtOptions, true);
      task.ApplyExtOptions(options->StreamOptions, true);
    }
    return true;
  } catch (const std::exception &e) {
    FLastErrorMessage = e.what();
    return false;
  }
}

void TFFmpegVCL::SetLogLevel(TLogLevel value) {
  FLogLevel = value;
  if (!LibraryLoaded(lkUtility)) return;
  av_log_set_level(LibraryLogLevel(EngineLevelOf(value)));
  const int libraryLevel = av_log_get_level();
  // The threshold is derived from the level read back from the library, so both filters agree;
  // quiet maps to -1.
  LogThreshold() = libraryLevel <= AV_LOG_QUIET ? -1 : EngineLogLevel(libraryLevel);
}

void TFFmpegVCL::SetPreview(bool value) {
  for (int i = 0; i < FTasks.Count(); ++i) {
    TFFmpeg &task = *FTasks.Items(i);
    const uint8_t flags = ReadPreviewFlags(task);
    // Changes only the window bit: flags 2 become 3 when switched on and 2 again when switched
    // off, so the bitmap preview is kept.
    task.SetPreviewFlags(static_cast<uint8_t>(value ? (flags | PreviewWindowFlag) : (flags & ~PreviewWindowFlag)));
  }
  FPreview = value;
}

void TFFmpegVCL::SetPreviewBitmap(bool value) {
  for (int i = 0; i < FTasks.Count(); ++i) {
    TFFmpeg &task = *FTasks.Items(i);
    const uint8_t flags = ReadPreviewFlags(task);
    task.SetPreviewFlags(static_cast<uint8_t>(value ? (flags | PreviewBitmapFlag) : (flags & ~PreviewBitmapFlag)));
  }
  FPreviewBitmap = value;
}

void TFFmpegVCL::SetProgressInterval(int ms) {
  // Anything up to 100, zero and negatives included, becomes 100; 250 stays 250.
  FProgressInterval = ms <= MinProgressIntervalMs ? MinProgressIntervalMs : ms;
}

}  // namespace marvo
