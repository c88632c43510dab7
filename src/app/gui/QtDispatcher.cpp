#include "app/gui/QtDispatcher.h"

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

}  // namespace marvo
