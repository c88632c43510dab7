/*
 * Runs a folder watch by joining a TFolderWatcher, which converts through the component held here,
 * with file-system notices that prompt it to look and a timer that keeps the status text current.
 * Start builds and wires them, and the watcher's handlers turn its events into signals. Stop only
 * asks the watcher to end; the Stopped signal comes from its handler.
 */
#include "gui/WatchFolderJob.h"

#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include "engine/FFmpegVCL.h"

namespace marvo {

namespace {

// The status line follows the running file's percentage this often.
constexpr int RefreshMs = 500;

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

TWatchFolderJob::TWatchFolderJob(TMainThreadDispatcher &dispatcher, QObject *parent)
    : QObject(parent), FDispatcher(dispatcher) {}

// The watcher is reset in the body because its handlers use FLastStatus, which is declared after
// it and would otherwise be destroyed first.
TWatchFolderJob::~TWatchFolderJob() {
  FWatcher.reset();
  // Stops and waits for a conversion still running; its output goes.
  FComponent.reset();
}

QString TWatchFolderJob::Start(const TWatchOptions &options) {
  FFolder = Q(options.Rules.Folder);
  FComponent = std::make_unique<TFFmpegVCL>(FDispatcher);
  if (!FComponent->LoadMediaLibraries()) return Q(FComponent->LastErrorMessage());
  FComponent->SetLogLevel(llError);

  FNotices = new QFileSystemWatcher(this);
  TFolderWatcher::THandlers handlers;
  handlers.Started = [this](const std::string &, const std::string &) { Refresh(); };
  handlers.Finished = [this](const std::string &source, const TWatchRecord &record, const std::string &) {
    emit FileFinished(Q(source), record.Ok, Q(record.Ok ? record.Output : record.Message));
    Refresh();
  };
  handlers.Warning = [this](const std::string &message) { emit Warning(Q(message)); };
  // The list is taken as the full set: with a and b watched and b and c given, a is removed, c is
  // added and b stays watched without a gap.
  handlers.FoldersChanged = [this](const std::vector<std::string> &folders) {
    const QStringList watched = FNotices->directories();
    QStringList wanted;
    for (const std::string &folder : folders) wanted << Q(folder);
    for (const QString &folder : watched)
      if (!wanted.contains(folder)) FNotices->removePath(folder);
    for (const QString &folder : wanted)
      if (!watched.contains(folder)) FNotices->addPath(folder);
  };
  // FRefresh is still null here; it is created below, before the watcher starts, so the handler
  // finds it set.
  handlers.Stopped = [this] {
    FRefresh->stop();
    emit Stopped();
  };
  FWatcher = std::make_unique<TFolderWatcher>(*FComponent, options, std::move(handlers));
  // A folder's notice says only that something in it changed; the watcher looks for what.
  connect(FNotices, &QFileSystemWatcher::directoryChanged, this, [this] {
    // A failed Start drops the watcher but leaves the notices connected, so one can arrive with no
    // watcher to tell.
    if (FWatcher) FWatcher->Changed();
  });
  FRefresh = new QTimer(this);
  FRefresh->setInterval(RefreshMs);
  connect(FRefresh, &QTimer::timeout, this, &TWatchFolderJob::Refresh);
  // Notices first, so that nothing arriving during the first look goes unnoticed.
  FNotices->addPath(FFolder);
  if (const std::string problem = FWatcher->Start(); !problem.empty()) {
    FWatcher.reset();
    return Q(problem);
  }
  FRefresh->start();
  Refresh();
  return QString();
}

// The flag is set first, so Running already answers false to a handler called during the stop. The
// watcher itself is kept, and StatusText can still read its counts.
void TWatchFolderJob::Stop() {
  if (!FWatcher || FStopped) return;
  FStopped = true;
  FWatcher->Stop();
}

QString TWatchFolderJob::StatusText() const {
  if (!FWatcher) return QString();
  QString text = tr("正在监视 %1:已转换 %2 个,失败 %3 个")
                     .arg(FFolder)
                     .arg(FWatcher->ConvertedCount())
                     .arg(FWatcher->FailedCount());
  // A value below zero leaves the percentage out. For /in/a/film.avi at 42 the text ends with
  // film.avi (42%).
  int percent = -1;
  const std::string current = FWatcher->CurrentFile(percent);
  if (!current.empty()) {
    const QString name = Q(current).section('/', -1);
    text += percent >= 0 ? tr(";正在转换 %1 (%2%)").arg(name).arg(percent) : tr(";正在转换 %1").arg(name);
  }
  return text;
}

// Both the timer and the handlers call this, so an unchanged text is dropped here.
void TWatchFolderJob::Refresh() {
  const QString status = StatusText();
  if (status == FLastStatus) return;
  FLastStatus = status;
  emit StatusChanged(status);
}

}  // namespace marvo
