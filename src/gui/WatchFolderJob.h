#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/FolderWatcher.h"

class QFileSystemWatcher;
class QTimer;

namespace marvo {

class TFFmpegVCL;
class TMainThreadDispatcher;

// A watch folder of the main window, as a job: it converts with a conversion component of its
// own, so a batch of the window and the watch run side by side; change notices come from a
// QFileSystemWatcher on the watched folders. Started once, stopped once; results are signals.
class TWatchFolderJob : public QObject {
  Q_OBJECT

 public:
  TWatchFolderJob(TMainThreadDispatcher &dispatcher, QObject *parent = nullptr);
  ~TWatchFolderJob() override;

  // Answers why the watch cannot start (empty when it runs).
  QString Start(const TWatchOptions &options);
  // The running conversion stops (its file is converted again by the next watch); Stopped follows.
  void Stop();
  bool Running() const { return FWatcher && !FStopped; }
  // "正在监视 <folder>: N converted, M failed" and the file converting now, as the status line shows it.
  QString StatusText() const;

 signals:
  void StatusChanged(const QString &text);
  // A file's result: its output, or why it failed.
  void FileFinished(const QString &source, bool ok, const QString &detail);
  void Warning(const QString &text);
  void Stopped();

 private:
  void Refresh();

  TMainThreadDispatcher &FDispatcher;
  QString FFolder;
  std::unique_ptr<TFFmpegVCL> FComponent;
  // Goes before the component it converts with.
  std::unique_ptr<TFolderWatcher> FWatcher;
  QFileSystemWatcher *FNotices = nullptr;
  QTimer *FRefresh = nullptr;
  QString FLastStatus;
  bool FStopped = false;
};

}  // namespace marvo
