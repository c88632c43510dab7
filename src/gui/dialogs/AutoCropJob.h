#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/AutoCrop.h"

namespace marvo {

// The search for a source's black bars as a job: it reads the file's pictures on a thread of its
// own, so the window that started it stays responsive, and tells its one result on the thread that
// owns the job. Destroying the job stops a search still running and waits for it; its result is
// then never told.
class TAutoCropJob : public QObject {
  Q_OBJECT

 public:
  explicit TAutoCropJob(QObject *parent = nullptr);
  ~TAutoCropJob() override;

  // Starts the search of `file`; nothing while one is running.
  void Start(const std::string &file);
  bool Running() const { return FRunning; }

 signals:
  void Finished(const TAutoCrop &result);

 private:
  void Done(const TAutoCrop &result);

  std::shared_ptr<std::atomic<bool>> FCancel = std::make_shared<std::atomic<bool>>(false);
  std::thread FThread;
  bool FRunning = false;
};

}  // namespace marvo
