#pragma once

// TFFmpegVCL, the conversion component: the rest of the program loads the media libraries, builds
// a list of tasks (one input file, one or more output files, each described by an options record),
// starts, pauses, resumes and stops them, and hears back through six events.
//
// Use from the main thread (the thread of the dispatcher given to the constructor):
//   LoadMediaLibraries once; per run RemoveAllTasks, then per task AppendInputFile and one or more
//   AppendOutputFile with the returned index, then StartTasks. The run has ended when OnTerminate
//   arrives with index -1. While a run lasts, PauseTasks, ResumeTasks and StopTasks.
// Threads of the events: OnProgress, OnTerminate, OnBeforeHook, OnCustomHook and the engine's own
// OnLog lines come from the thread that runs the task (a worker thread when StartTasks was given a
// positive count, else the main thread); the terminate notice of a task stopped before it ran comes
// from a short-lived thread; library log lines from whatever thread logged; OnPreviewBitmap always
// in the main thread. OnLog, OnProgress and OnTerminate of all tasks are serialised by the event
// lock. Handlers must not free the component nor remove tasks while a run lasts (hand such work to
// the main thread and do it after OnTerminate(-1)). Assign the events while no run lasts; to
// silence a run, free the component: it stops every task and fires no event while it goes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/Bitmap.h"
#include "common/MainThreadDispatcher.h"
#include "engine/EngineThread.h"
#include "engine/FFmpegTask.h"
#include "engine/LibraryLog.h"
#include "engine/TaskOptions.h"
#include "medialib/AvPtr.h"
#include "probe/AVProbe.h"

namespace marvo {

// Verbosity of the engine and the libraries, and the level of a delivered log line. The engine's
// own scale is the position minus 1 (llQuiet -1 ... llAll 3).
enum TLogLevel : int { llQuiet = 0, llError = 1, llInfo = 2, llDebug = 3, llAll = 4 };

using TBeforeHookEvent = std::function<void(int index, int64_t pts, THookAction &hookAction)>;
using TCustomHookEvent =
    std::function<void(int index, TBitmap &bitmap, int frameNumber, int64_t pts, bool &update, bool &stopHook)>;
// Asked on the task's thread before each picture of a task with CustomHook: false skips OnCustomHook
// for this picture and spares the task the bitmap. Unassigned, every picture goes to OnCustomHook.
using TCustomHookWantedEvent = std::function<bool(int index)>;
using TLogEvent = std::function<void(int index, TLogLevel logLevel, const std::string &msg)>;
using TPreviewBitmapEvent = std::function<void(int index, TBitmap &bitmap, int frameNumber, int64_t pts)>;
// Durations in milliseconds; the total is -1 when unknown.
using TProgressEvent = std::function<void(int index, int frameNumber, int fps, int currentDuration, float quality,
                                          float bitRate, int64_t currentSize, int totalOutputDuration)>;
using TTerminateEvent = std::function<void(int index, bool finished, bool exception, const std::string &message)>;

// The log level of an engine or library line on the engine's scale.
TLogLevel LogLevelOfEngineLevel(int level);

class TCustomFFmpegVCL : protected TLibraryLogSink {
 public:
  // The dispatcher's thread is the main thread; the dispatcher must outlive the component.
  explicit TCustomFFmpegVCL(TMainThreadDispatcher &dispatcher);
  ~TCustomFFmpegVCL() override;
  TCustomFFmpegVCL(const TCustomFFmpegVCL &) = delete;
  TCustomFFmpegVCL &operator=(const TCustomFFmpegVCL &) = delete;

  int TaskCount() const { return FTasks.Count(); }
  // The task's probe (EListError for a bad index). Not while the task runs.
  TAVProbe &TaskProbe(int index) { return FTasks.Items(index)->Probe; }
  void TaskOutputOptions(int index, TOutputOptions &options) const { options = FTasks.Items(index)->OutputOptions; }

  std::string About;
  const std::string &Version() const { return FVersion; }
  const std::string &LastErrorMessage() const { return FLastErrorMessage; }
  int ParallelCount() const { return FParallelCount; }
  int PendingCount() const { return FPendingCount; }
  int FinishedCount() const { return FFinishedCount; }
  int NextTaskIndex() const { return FNextTaskIndex; }
  // A probe for callers to open a file with before appending it.
  TAVProbe &Probe() { return FProbe; }
  TFFmpegList &Tasks() { return FTasks; }
  TMainThreadDispatcher &Dispatcher() const { return FDispatcher; }
  // Sets the event members under the event lock, so that no OnLog, OnProgress or OnTerminate
  // handler runs while they change. Not from inside one of the handlers.
  void AssignEvents(const std::function<void(TCustomFFmpegVCL &component)> &assign);
  // Clears all the events (under the event lock, as above).
  void DetachEvents();

 protected:
  // The engine callbacks of every task end here, with the task as sender.
  virtual void DoBeforeHook(TFFmpeg &task, int64_t pts, THookAction &hookAction);
  virtual void DoCustomHook(TFFmpeg &task, TBitmap &bitmap, int frameNumber, int64_t pts, bool &update, bool &stopHook);
  virtual bool DoCustomHookWanted(TFFmpeg &task);
  // `index` is -1 for a library line of a thread that runs no task of this component. The level is
  // on the engine's scale (-1 fatal ... 3 everything).
  virtual void DoLog(int index, int level, const std::string &line);
  virtual void DoPreviewBitmap(TFFmpeg &task, TBitmap &bitmap, int frameNumber, int64_t pts);
  virtual void DoProgress(TFFmpeg &task, int frameNumber, int fps, int currentDuration, float quality, float bitRate,
                          int64_t currentSize, int totalOutputDuration);
  virtual void DoTerminate(TFFmpeg &task);

  // Library lines: to the task that runs on the logging thread.
  void LibraryLogLine(TThreadId thread, int level, const std::string &line) override;
  // Silences the events and stops and frees every task. The most derived destructor calls it
  // first: the tasks call the Do... slots, so they must be gone before any class layer is.
  void Shutdown();
  void WireCallbacks(TFFmpeg &task);
  void StartNextTask();
  void RunTask(int index);
  // Fires OnTerminate, keeping the run's counting alive when a handler throws.
  void FireTerminate(int index, bool finished, bool exception, const std::string &message);

  TMainThreadDispatcher &FDispatcher;
  const std::string FVersion = "2.3";
  std::string FLastErrorMessage;
  std::atomic<int> FParallelCount{0};
  std::atomic<int> FPendingCount{0};
  std::atomic<int> FFinishedCount{0};
  std::atomic<int> FNextTaskIndex{-1};
  TAVProbe FProbe;
  TFFmpegList FTasks;
  // Serialises OnLog, OnProgress and OnTerminate and the start of the next task. Recursive: an
  // engine message may be logged from inside a terminate notice on the same thread.
  std::recursive_mutex FEventLock;
  std::atomic<bool> FDestroying{false};
  // The pause is the run's, not only its running tasks': a task that starts while it is set (the
  // next one of a batch, started by the notice of the one before) starts paused. The lock orders a
  // task's start against PauseTasks and ResumeTasks, so no start slips between the flag and the loop.
  std::mutex FPauseLock;
  bool FPaused = false;
  // Calls handed to the main thread check it: once the component is gone they do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  std::atomic<TLogLevel> FLogLevel{llInfo};
  std::atomic<bool> FPreview{false};
  std::atomic<bool> FPreviewBitmap{false};
  std::atomic<int> FProgressInterval{500};
  std::atomic<TConvertPriority> FThreadPriority{tpNormal};
  std::atomic<int> FCodecThreads{0};
  std::atomic<bool> FKeepStoppedOutputs{true};

 public:
  TBeforeHookEvent OnBeforeHook;
  TCustomHookEvent OnCustomHook;
  TCustomHookWantedEvent OnCustomHookWanted;
  TLogEvent OnLog;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
};

class TFFmpegVCL : public TCustomFFmpegVCL {
 public:
  using TCustomFFmpegVCL::TCustomFFmpegVCL;
  ~TFFmpegVCL() override { Shutdown(); }

  // Loads the engine's media libraries (from `folder` when it holds them) and installs the
  // library log routing. False with LastErrorMessage on failure.
  bool LoadMediaLibraries(const std::string &folder = std::string());
  // Frees every task, clears LastErrorMessage, ParallelCount := 0.
  void RemoveAllTasks();
  void RemoveTask(int index);
  // Creates a task reading `fileName`; its index, or -1 with LastErrorMessage (no task is kept).
  // A record whose FileName is empty gets `fileName` written into it.
  int AppendInputFile(const std::string &fileName, TInputOptions *options = nullptr);
  // The same with the file opened and analysed already (TAVProbe::TakeLoadedFile), which the task
  // takes instead of opening the file again when its options ask for no special open.
  int AppendInputFile(const std::string &fileName, TInputOptions *options, TInputFormatPtr loaded);
  // Adds an output to task `index` (EListError when there is none). False with LastErrorMessage;
  // the task then keeps the configuration applied before the failure. A record whose FileName is
  // empty gets `fileName` written into it.
  bool AppendOutputFile(int index, const std::string &fileName, TOutputOptions *options = nullptr);
  // Starts the run: at most `parallel` tasks at a time on worker threads; `parallel` <= 0: one task
  // at a time in the main thread, each begun by a 100 ms timer of the dispatcher.
  void StartTasks(int parallel);
  // No further task starts; running tasks stop at their next check, the others are terminated.
  void StopTasks();
  // Pauses the running tasks and every task the run starts until ResumeTasks (also one started
  // later by StartTasks); StopTasks and the end of the run let the pause go.
  void PauseTasks();
  void ResumeTasks();
  bool TasksPaused();

  TLogLevel LogLevel() const { return FLogLevel; }
  void SetLogLevel(TLogLevel value);
  bool Preview() const { return FPreview; }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return FPreviewBitmap; }
  void SetPreviewBitmap(bool value);
  int ProgressInterval() const { return FProgressInterval; }
  void SetProgressInterval(int ms);  // at least 100
  TConvertPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TConvertPriority value) { FThreadPriority = value; }
  // Codec threads per task, applied when a task starts. 0 lets every codec take as many threads as
  // suits it on this machine's cores (libavcodec's automatic count: frame threads for x264, cores + 1
  // for the decoders), which keeps every core busy. The engine's own default is 1.
  int CodecThreads() const { return FCodecThreads; }
  void SetCodecThreads(int value) { FCodecThreads = value < 0 ? 0 : value; }
  // Whether a task stopped by StopTasks still finishes a playable output (the default) or lets go
  // of its output at once, for a caller that removes a stopped output anyway. Applied when a task
  // starts.
  bool KeepStoppedOutputs() const { return FKeepStoppedOutputs; }
  void SetKeepStoppedOutputs(bool value) { FKeepStoppedOutputs = value; }
};

}  // namespace marvo
