// The component's run: starting tasks on worker threads or one after another in the main thread,
// stopping, pausing and resuming them, and the events the tasks raise on their way.

#include <exception>

#include "engine/FFmpegVCL.h"

namespace marvo {

namespace {

// The pause between the end of one task and the start of the next in the main thread: the main
// thread gets to handle what piled up while the task ran.
constexpr int MainThreadTaskDelayMs = 100;

// The codec contexts are made when the files are opened, so the count is put into each one that the
// run will open, not only into the configuration. A count of 0 is the libraries' automatic choice:
// a fixed count of one per core leaves cores idle while x264 or a decoder waits on a frame.
void ApplyCodecThreads(TFFmpeg &task, int codecThreads) {
  const int count = codecThreads > 0 ? codecThreads : 0;
  task.ThreadCount = count;
  for (TInputFile &file : task.InputFiles)
    for (TInputStream &stream : file.Streams)
      if (stream.Decoder) stream.Decoder->thread_count = count;
  for (TOutputFile &file : task.OutputFiles)
    for (TOutputStream &stream : file.Streams)
      if (stream.Codec) stream.Codec->thread_count = count;
}

}  // namespace

void TFFmpegVCL::StartTasks(int parallel) {
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  ClearThreadLogs();
  FNextTaskIndex = 0;
  FFinishedCount = 0;
  FParallelCount = parallel;
  FPendingCount = TaskCount();
  for (int i = 0; i < TaskCount(); ++i) FTasks.Items(i)->EndedBeforeStart = FTasks.Items(i)->Terminated;
  int started = 0;
  do {
    StartNextTask();
    ++started;
  } while (FPendingCount > 0 && started < parallel);
}

void TCustomFFmpegVCL::StartNextTask() {
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  if (FPendingCount <= 0) return;
  --FPendingCount;
  // Counted before the task starts: a task that fails its start checks delivers its notice at once,
  // and that notice starts the task after it.
  const int index = FNextTaskIndex++;
  if (FParallelCount <= 0) {
    std::weak_ptr<bool> alive = FAlive;
    FDispatcher.PostDelayed(MainThreadTaskDelayMs, [this, alive, index] {
      if (alive.lock()) RunTask(index);
    });
  } else {
    RunTask(index);
  }
}

void TCustomFFmpegVCL::RunTask(int index) {
  if (FDestroying || index < 0 || index >= FTasks.Count()) return;
  TFFmpeg &task = *FTasks.Items(index);
  if (task.EndedBeforeStart) {
    // A task that ended in an earlier start cannot run again; its notice is given again, so that
    // the run still counts it and ends.
    task.EndedBeforeStart = false;
    DoTerminate(task);
    return;
  }
  task.ProgressInterval = static_cast<int64_t>(FProgressInterval) * 1000;
  task.SetVerbose(static_cast<int>(FLogLevel.load()) - 1);
  ApplyCodecThreads(task, FCodecThreads);
  task.KeepStoppedOutput = FKeepStoppedOutputs;
  if (FParallelCount <= 0) {
    task.ThreadID = CurrentThreadId();
    task.StartTask(false, FThreadPriority);
    return;  // the handlers of the task's notice may have freed it
  }
  task.ThreadID = 0;
  std::shared_ptr<TFFmpegThread> thread = task.StartTask(true, FThreadPriority);
  if (!thread) return;  // as above
  task.ThreadID = thread->ThreadID();
  {
    std::lock_guard<std::mutex> pause(FPauseLock);
    if (FPaused) task.PauseTask();  // before its first turn
  }
  thread->Resume();
}

void TFFmpegVCL::StopTasks() {
  {
    std::lock_guard<std::recursive_mutex> lock(FEventLock);
    FPendingCount = 0;
  }
  {
    std::lock_guard<std::mutex> pause(FPauseLock);
    FPaused = false;  // the stop request opens the gates of the paused tasks
  }
  for (int i = 0; i < FTasks.Count(); ++i) FTasks.Items(i)->StopTask();
}

void TFFmpegVCL::PauseTasks() {
  std::lock_guard<std::mutex> pause(FPauseLock);
  FPaused = true;
  for (int i = 0; i < FTasks.Count(); ++i) FTasks.Items(i)->PauseTask();
}

void TFFmpegVCL::ResumeTasks() {
  std::lock_guard<std::mutex> pause(FPauseLock);
  FPaused = false;
  for (int i = 0; i < FTasks.Count(); ++i) FTasks.Items(i)->ResumeTask();
}

bool TFFmpegVCL::TasksPaused() {
  std::lock_guard<std::mutex> pause(FPauseLock);
  return FPaused;
}

void TCustomFFmpegVCL::FireTerminate(int index, bool finished, bool exception, const std::string &message) {
  if (FDestroying || !OnTerminate) return;
  try {
    OnTerminate(index, finished, exception, message);
  } catch (const std::exception &e) {
    DoLog(index, 0, std::string("Error occurs OnTerminate: ") + e.what());
  }
}

void TCustomFFmpegVCL::DoTerminate(TFFmpeg &task) {
  if (FDestroying) return;
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  if (FDestroying) return;
  FireTerminate(task.Index, task.Finished, task.ExceptionRaised,
                task.ExceptionRaised ? task.ExceptionMessage : task.FinishWarning);
  // From here on the task may be gone.
  ++FFinishedCount;
  if (FPendingCount > 0) {
    StartNextTask();
  } else if (FFinishedCount >= TaskCount()) {
    {
      std::lock_guard<std::mutex> pause(FPauseLock);
      FPaused = false;  // nothing is left to hold; the next run starts unpaused
    }
    FireTerminate(-1, true, false, std::string());
    ClearThreadLogs();
  }
}

void TCustomFFmpegVCL::DoProgress(TFFmpeg &task, int frameNumber, int fps, int currentDuration, float quality,
                                  float bitRate, int64_t currentSize, int totalOutputDuration) {
  if (FDestroying || !OnProgress) return;
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  // The shutdown or a new assignment may have come while this thread waited for the lock.
  if (FDestroying || !OnProgress) return;
  OnProgress(task.Index, frameNumber, fps, currentDuration, quality, bitRate, currentSize, totalOutputDuration);
}

void TCustomFFmpegVCL::DoLog(int index, int level, const std::string &line) {
  if (FDestroying || !OnLog) return;
  std::lock_guard<std::recursive_mutex> lock(FEventLock);
  if (FDestroying || !OnLog) return;
  OnLog(index, LogLevelOfEngineLevel(level), line);
}

void TCustomFFmpegVCL::LibraryLogLine(TThreadId thread, int level, const std::string &line) {
  DoLog(FTasks.IndexOfThread(thread), level, line);
}

void TCustomFFmpegVCL::DoBeforeHook(TFFmpeg &task, int64_t pts, THookAction &hookAction) {
  if (FDestroying || !OnBeforeHook) return;
  OnBeforeHook(task.Index, pts, hookAction);
}

void TCustomFFmpegVCL::DoCustomHook(TFFmpeg &task, TBitmap &bitmap, int frameNumber, int64_t pts, bool &update,
                                    bool &stopHook) {
  if (FDestroying || !OnCustomHook) return;
  OnCustomHook(task.Index, bitmap, frameNumber, pts, update, stopHook);
}

bool TCustomFFmpegVCL::DoCustomHookWanted(TFFmpeg &task) {
  if (FDestroying || !OnCustomHook) return false;
  return !OnCustomHookWanted || OnCustomHookWanted(task.Index);
}

void TCustomFFmpegVCL::DoPreviewBitmap(TFFmpeg &task, TBitmap &bitmap, int frameNumber, int64_t pts) {
  if (FDestroying || !OnPreviewBitmap) return;
  const int index = task.Index;
  // A main thread that is stopping this task (or freeing the component) may itself be waiting for
  // the task: the picture is then dropped rather than waited for.
  FDispatcher.InvokeSync(
      [&] {
        if (!FDestroying && OnPreviewBitmap) OnPreviewBitmap(index, bitmap, frameNumber, pts);
      },
      [this, &task] { return FDestroying.load() || task.StopRequested.load(); });
}

}  // namespace marvo
