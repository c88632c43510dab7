#pragma once

#include <QObject>
#include <memory>

#include "common/MainThreadDispatcher.h"

namespace marvo {

// The main-thread dispatcher of the windows: calls travel through the Qt event loop of the thread
// that made the dispatcher (the GUI thread). Calls still queued when it is destroyed are dropped.
class TQtDispatcher : public TMainThreadDispatcher {
 public:
  TQtDispatcher();
  ~TQtDispatcher() override;
  TQtDispatcher(const TQtDispatcher &) = delete;
  TQtDispatcher &operator=(const TQtDispatcher &) = delete;

  bool IsMainThread() const override;
  void Post(TCall call) override;
  void PostDelayed(int delayMs, TCall call) override;
  // Keeps the windows answering (and queued calls running) while the main thread waits. The windows
  // themselves never wait in it: opens, closes, a batch stopped by a close and long steps end with
  // an event instead, since a call served in a nested loop could reach a window that is going.
  void WaitServing(const std::function<bool()> &done) override;

 private:
  // Receives the queued calls; deleting it discards the ones not yet run.
  std::unique_ptr<QObject> FReceiver;
};

}  // namespace marvo
