#include "gui/QtDispatcher.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace marvo {

TQtDispatcher::TQtDispatcher() : FReceiver(std::make_unique<QObject>()) {}

TQtDispatcher::~TQtDispatcher() = default;

bool TQtDispatcher::IsMainThread() const {
  return QThread::currentThread() == FReceiver->thread();
}

void TQtDispatcher::Post(TCall call) {
  QMetaObject::invokeMethod(FReceiver.get(), std::move(call), Qt::QueuedConnection);
}

void TQtDispatcher::PostDelayed(int delayMs, TCall call) {
  // The timer is made in the GUI thread, where it must live; the delay counts from then.
  QObject *receiver = FReceiver.get();
  Post([receiver, delayMs, call = std::move(call)] { QTimer::singleShot(delayMs < 0 ? 0 : delayMs, receiver, call); });
}

void TQtDispatcher::WaitServing(const std::function<bool()> &done) {
  if (done()) return;
  // A nested loop serves the user and the queued calls; the timer looks at `done` meanwhile.
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(10);
  loop.exec();
}

}  // namespace marvo
