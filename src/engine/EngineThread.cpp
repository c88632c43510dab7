#include "engine/EngineThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/CustomFFmpeg.h"

namespace marvo {

TThreadId CurrentThreadId() {
  return gettid();
}

namespace {

thread_local TThreadId LogOwner = 0;

}  // namespace

TThreadId LogThreadId() {
  return LogOwner != 0 ? LogOwner : CurrentThreadId();
}

TLogThreadAlias::TLogThreadAlias(TThreadId owner) : FPrevious(LogOwner) {
  LogOwner = owner;
}

TLogThreadAlias::~TLogThreadAlias() {
  LogOwner = FPrevious;
}

namespace {

constexpr int MaxNice = 19;

// Read while the program loads, in its main thread: workers are made by other workers too, whose
// own nice value must not add up.
const int ProgramStartNice = getpriority(PRIO_PROCESS, 0);

}  // namespace

int NiceOfPriority(TConvertPriority priority) {
  switch (priority) {
    case tpIdle:
      return 19;
    case tpLowest:
      return 15;
    case tpLower:
      return 10;
    default:
      return 0;
  }
}

int RelativeNice(int startNice, TConvertPriority priority) {
  return std::min(MaxNice, startNice + NiceOfPriority(priority));
}

int StartNice() {
  return ProgramStartNice;
}

bool SetThreadPriority(TThreadId thread, TConvertPriority priority) {
  // On Linux the "process" of PRIO_PROCESS is a single thread when given a thread id.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), RelativeNice(ProgramStartNice, priority)) == 0;
}

void TRunTracker::Begin() {
  std::lock_guard<std::mutex> lock(FLock);
  FBusy = true;
  FThread = 0;
}

void TRunTracker::SetThread(TThreadId thread) {
  std::lock_guard<std::mutex> lock(FLock);
  FThread = thread;
}

void TRunTracker::End() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FBusy = false;
    FThread = 0;
  }
  FChanged.notify_all();
}

bool TRunTracker::Busy() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FBusy;
}

TThreadId TRunTracker::Thread() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FThread;
}

bool TRunTracker::WaitIdle(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(FLock);
  if (timeoutMs < 0) {
    FChanged.wait(lock, [this] { return !FBusy; });
    return true;
  }
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !FBusy; });
}

void TEngineThread::Launch(TConvertPriority priority) {
  // The thread owns this object from here on and frees it when its body returns.
  std::thread thread([self = shared_from_this(), priority] { self->Body(priority); });
  thread.detach();
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FThreadID != 0; });
}

void TEngineThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FResumed = true;
  }
  FChanged.notify_all();
}

void TEngineThread::Body(TConvertPriority priority) {
  const TThreadId id = CurrentThreadId();
  SetThreadPriority(id, priority);
  FTracker->SetThread(id);
  {
    std::unique_lock<std::mutex> lock(FLock);
    FThreadID = id;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FResumed; });
  }
  try {
    Execute();
  } catch (...) {
    // A terminate handler that throws must not take the whole program down with this thread; the
    // engine may already be gone, so there is nobody left to tell.
  }
  FTracker->End();
}

void TFFmpegThread::Execute() {
  FEngine->RunTranscode();
}

void TDoTerminateThread::Execute() {
  FEngine->NotifyTerminate();
}

}  // namespace marvo
