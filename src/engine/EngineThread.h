#pragma once

// The threads that run engines: the worker of a threaded run (TFFmpegThread) and the short-lived
// thread that delivers the terminate notice of an engine that never ran (TDoTerminateThread).
// Both are made waiting, so that the starter can record the thread's id before the thread does
// anything, and both free themselves when their body returns.

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace marvo {

class TCustomFFmpeg;

// The kernel's id of a thread (what setpriority and the log routing use); 0 = no thread.
using TThreadId = pid_t;
TThreadId CurrentThreadId();

// The thread whose task a library log line of this thread belongs to: the thread itself, unless a
// TLogThreadAlias says it works for another (a run's helper thread works for the run's thread).
TThreadId LogThreadId();
class TLogThreadAlias {
 public:
  explicit TLogThreadAlias(TThreadId owner);
  ~TLogThreadAlias();
  TLogThreadAlias(const TLogThreadAlias &) = delete;
  TLogThreadAlias &operator=(const TLogThreadAlias &) = delete;

 private:
  TThreadId FPrevious;
};

enum TConvertPriority : int { tpIdle = 0, tpLowest = 1, tpLower = 2, tpNormal = 3 };

// The nice steps of each priority: 19, 15, 10, 0.
int NiceOfPriority(TConvertPriority priority);
// The nice value of a priority for a thread that starts at `startNice`: that many steps lower, at
// most 19. Never above the start, so a program started with "nice" keeps its workers that nice.
int RelativeNice(int startNice, TConvertPriority priority);
// The nice value the program was started with.
int StartNice();
// Gives one thread its priority's RelativeNice to the program's start. Answers whether it took
// effect.
bool SetThreadPriority(TThreadId thread, TConvertPriority priority);

// Whether some thread still works with an engine. The engine's destruction waits on it; the thread
// keeps its own reference, so it can report its end after a handler has freed the engine.
class TRunTracker {
 public:
  void Begin();
  void SetThread(TThreadId thread);
  void End();
  bool Busy() const;
  TThreadId Thread() const;
  // Waits until End; answers false when `timeoutMs` passed first (a negative timeout waits for good).
  bool WaitIdle(int timeoutMs) const;

 private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FBusy = false;
  TThreadId FThread = 0;
};

class TEngineThread : public std::enable_shared_from_this<TEngineThread> {
 public:
  virtual ~TEngineThread() = default;
  TEngineThread(const TEngineThread &) = delete;
  TEngineThread &operator=(const TEngineThread &) = delete;

  // Makes the operating-system thread at the priority; it waits for Resume. Returns once the
  // thread's id is known. Raises std::system_error when no thread can be made.
  void Launch(TConvertPriority priority);
  TThreadId ThreadID() const { return FThreadID; }
  // Lets the body run; later calls do nothing.
  void Resume();

 protected:
  explicit TEngineThread(std::shared_ptr<TRunTracker> tracker) : FTracker(std::move(tracker)) {}
  virtual void Execute() = 0;

 private:
  void Body(TConvertPriority priority);

  std::shared_ptr<TRunTracker> FTracker;
  std::mutex FLock;
  std::condition_variable FChanged;
  TThreadId FThreadID = 0;
  bool FResumed = false;
};

// Runs an engine's transcode (RunTranscode). The engine may be freed by the handlers of its own
// terminate notice, so the body never touches it after RunTranscode returns.
class TFFmpegThread : public TEngineThread {
 public:
  TFFmpegThread(TCustomFFmpeg &engine, std::shared_ptr<TRunTracker> tracker)
      : TEngineThread(std::move(tracker)), FEngine(&engine) {}

 protected:
  void Execute() override;

 private:
  TCustomFFmpeg *FEngine;
};

// Delivers the terminate notice of an engine that was stopped before it ever ran.
class TDoTerminateThread : public TEngineThread {
 public:
  TDoTerminateThread(TCustomFFmpeg &engine, std::shared_ptr<TRunTracker> tracker)
      : TEngineThread(std::move(tracker)), FEngine(&engine) {}

 protected:
  void Execute() override;

 private:
  TCustomFFmpeg *FEngine;
};

}  // namespace marvo
