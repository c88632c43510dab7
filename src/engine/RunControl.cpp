#include <exception>
#include <string>

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

const char *const NoOutputText = "At least one output file must be specified";
const char *const NoInputText = "At least one input file must be specified";

constexpr int StopWaitStepMs = 100;
constexpr int StopWaitSteps = 10;

}  // namespace

std::shared_ptr<TFFmpegThread> TCustomFFmpeg::StartTask(bool threaded, TConvertPriority priority) {
  // Fails the start the way a failed run ends: files released, a fatal log line, the notice.
  const auto refuse = [this](const std::string &text) {
    ReleaseFiles();
    Log(-1, text);
    ExceptionRaised = true;
    ExceptionMessage = text;
    NotifyTerminate();
  };

  std::string failure;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    if (Running || Terminated || FTerminateScheduled) return nullptr;
    if (OutputFileCount() <= 0)
      failure = NoOutputText;
    else if (InputFileCount() == 0)
      failure = NoInputText;
    if (!failure.empty()) {
      FTerminateScheduled = true;  // the notice below is this engine's one
    } else {
      Running = true;
      StopRequested = false;
      FinishingOutputs = false;
      Finished = false;
      Terminated = false;
      PauseGate.Open();
      if (threaded) {
        FRunTracker->Begin();
        FHasThread = true;
      }
    }
  }
  if (!failure.empty()) {
    refuse(failure);
    return nullptr;
  }

  if (!threaded) {
    RunTranscode();
    return nullptr;  // the engine may be gone: the terminate handlers may have freed it
  }

  auto thread = std::make_shared<TFFmpegThread>(*this, FRunTracker);
  try {
    thread->Launch(priority);
  } catch (const std::exception &e) {
    // Without a thread the run could never end; it fails instead, so its notice still arrives.
    FRunTracker->End();
    FHasThread = false;
    refuse(std::string("Cannot create the conversion thread: ") + e.what());
    return nullptr;
  }
  return thread;
}

void TCustomFFmpeg::RunTranscode() {
  Finished = false;
  const auto fail = [this](const std::string &text) {
    Log(-1, text);
    ExceptionRaised = true;
    ExceptionMessage = text;
  };
  try {
    Transcode();
  } catch (const EConversionStopped &) {
    // A stop broke off a write: the outputs are incomplete and go, and the run ends as stopped.
  } catch (const ERefusal &e) {
    // The log keeps the engine's own text; the front ends show the plain words, which follow it.
    Log(-1, e.what());
    fail(e.Plain());
  } catch (const std::exception &e) {
    fail(e.what());
  } catch (...) {
    // Whatever escapes must not end the program from a worker thread; the notice tells the caller.
    fail("Unknown error during the conversion");
  }

  // Codecs and files are let go even when one of the steps fails, and the notice always follows.
  const auto cleanUp = [this](void (TCustomFFmpeg::*step)()) {
    try {
      (this->*step)();
    } catch (const std::exception &e) {
      Log(0, e.what());
    } catch (...) {
      Log(0, "Unknown error while closing the conversion");
    }
  };
  cleanUp(&TCustomFFmpeg::CloseOpenedEncoders);
  cleanUp(&TCustomFFmpeg::CloseOpenedDecoders);
  cleanUp(&TCustomFFmpeg::ReleaseFiles);
  NotifyTerminate();
}

void TCustomFFmpeg::NotifyTerminate() {
  if (Terminated.exchange(true)) return;
  Running = false;
  FHasThread = false;
  FTerminateScheduled = false;
  // A copy: the handler may free this engine, and with it the member being called.
  const TEngineTerminateProc handler = OnTerminateProc;
  if (handler) handler(this);
}

void TCustomFFmpeg::StopRequest() {
  StopRequested = true;
  PauseGate.Open();
}

void TCustomFFmpeg::StopTask() {
  std::shared_ptr<TDoTerminateThread> thread;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    if (Running) {
      StopRequest();
      return;
    }
    if (Terminated || FTerminateScheduled) return;
    FTerminateScheduled = true;
    thread = std::make_shared<TDoTerminateThread>(*this, FRunTracker);
    FRunTracker->Begin();
  }
  try {
    thread->Launch(tpIdle);
    thread->Resume();
  } catch (const std::exception &) {
    // No thread to spare: the notice is delivered here instead, but delivered it is.
    FRunTracker->End();
    NotifyTerminate();
  }
}

void TCustomFFmpeg::PauseTask() {
  if (FHasThread && !PauseGate.IsClosed()) PauseGate.Close();
}

void TCustomFFmpeg::ResumeTask() {
  if (FHasThread && PauseGate.IsClosed()) PauseGate.Open();
}

void TCustomFFmpeg::WaitForRunEnd() {
  StopRequest();
  if (!FRunTracker->Busy() || FRunTracker->Thread() == CurrentThreadId()) return;
  for (int step = 0; step < StopWaitSteps; ++step)
    if (FRunTracker->WaitIdle(StopWaitStepMs)) return;
  // The stop request ends the run at its next check; freeing the engine before would pull it from
  // under the thread, so the wait goes on.
  FRunTracker->WaitIdle(-1);
}

}  // namespace marvo
