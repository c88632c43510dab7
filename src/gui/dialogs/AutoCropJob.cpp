#include "gui/dialogs/AutoCropJob.h"

#include <QMetaObject>

namespace marvo {

TAutoCropJob::TAutoCropJob(QObject *parent) : QObject(parent) {}

TAutoCropJob::~TAutoCropJob() {
  *FCancel = true;
  // A result posted meanwhile goes with the object.
  if (FThread.joinable()) FThread.join();
}

void TAutoCropJob::Start(const std::string &file) {
  if (FRunning) return;
  if (FThread.joinable()) FThread.join();
  FRunning = true;
  FThread = std::thread([this, file, cancel = FCancel] {
    const TAutoCrop result = FindAutoCrop(file, cancel.get());
    QMetaObject::invokeMethod(
        this, [this, result] { Done(result); }, Qt::QueuedConnection);
  });
}

void TAutoCropJob::Done(const TAutoCrop &result) {
  // The thread has nothing left to do but end.
  if (FThread.joinable()) FThread.join();
  FRunning = false;
  emit Finished(result);
}

}  // namespace marvo
