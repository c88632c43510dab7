#pragma once

// The pause gate of a running transcode. A paused task keeps its threads; the run's thread waits at
// the gate at the top of every loop turn and before every emitted picture, the encoding thread
// before every frame or packet it takes, a decoding thread before every packet. Opening the gate
// (resume or stop) wakes them at once.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace marvo {

class TPauseGate {
 public:
  // Pause: the next Wait blocks.
  void Close() {
    std::lock_guard<std::mutex> lock(FLock);
    FClosed = true;
  }
  // Resume, and also what a stop request does after setting its flag.
  void Open() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FClosed = false;
    }
    FChanged.notify_all();
  }
  bool IsClosed() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FClosed;
  }
  // Blocks while the gate is closed and no stop was requested. The stop flag is read under the
  // gate's lock after each wake-up; a stop request must set the flag and then call Open (or Wake).
  void Wait(const std::atomic<bool> &stopRequested) {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return !FClosed || stopRequested.load(); });
  }
  // The same for a second thread of the run, which also stops waiting when its own work is abandoned.
  void Wait(const std::atomic<bool> &stopRequested, const std::atomic<bool> &abandoned) {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return !FClosed || stopRequested.load() || abandoned.load(); });
  }
  // Wakes waiters so that they re-read the stop flag, without changing the gate.
  void Wake() {
    { std::lock_guard<std::mutex> lock(FLock); }
    FChanged.notify_all();
  }

 private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FClosed = false;
};

}  // namespace marvo
