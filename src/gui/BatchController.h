#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/BatchJournal.h"
#include "app/ProgressFigures.h"
#include "app/Snapshots.h"
#include "engine/FFmpegVCL.h"

class QWidget;

namespace marvo {

class TBatchRunner;
class TBatchStart;
class TOutputPlanner;
class TSourceListModel;
class TThemeSource;
class TfrmProgress;

// The main window's batch: makes a task of every checked row, runs them one after another under
// the progress window, shows each task's figures in the window and in the row's percentage column,
// captures the running picture for the window, and at the end opens the output folder or powers
// the computer off as the window's boxes say. The component's events arrive on worker threads;
// everything they change in the windows is done on the main thread.
class TBatchController : public QObject {
  Q_OBJECT

 public:
  // What the controller needs of the main window.
  struct TWindowLinks {
    QWidget *Window = nullptr;
    const TThemeSource *Themes = nullptr;
    TSourceListModel *Model = nullptr;
    std::function<int()> CurrentProfile;
    // The list commands go quiet while a batch runs and come back after it.
    std::function<void(bool running)> SetRunning;
    // The output folder box follows a folder that had to be replaced by the default one.
    std::function<void(const QString &folder)> ShowOutputFolder;
    std::function<void()> OpenOutputFolder;
    // The preview lets go of its file and the sound device before the conversion takes the cores.
    std::function<void()> StopPreview;
  };

  TBatchController(TFFmpegVCL &component, TWindowLinks links);
  ~TBatchController() override;

  // The Start command. Nothing happens without a checked row or while a batch runs.
  void StartBatch();
  bool Running() const { return FRunning; }
  enum class TCloseAnswer { CloseNow, WhenStopped, Stay };
  // The one decision every close of the main window goes through (close box, Alt+F4, Exit, the
  // session ending). Without a batch: close now. During one the user is asked first when
  // `mayAsk` (nobody can answer while the session ends); yes stops the batch, keeps its rows not
  // converted for the next start and answers WhenStopped: StoppedForClose follows once its tasks
  // have ended, without waiting here.
  TCloseAnswer CloseRequested(bool mayAsk);
  // At the start of the program: offers to put back the rows a batch cut short left unconverted.
  void OfferRestore();

  TfrmProgress *ProgressWindow() const { return FProgress; }
  const TFrameCapture &Frames() const { return FFrames; }

 signals:
  // The batch ended (finished, cancelled or stopped) and the windows are idle again.
  void BatchEnded();
  // The batch a close stopped has ended: the window may close now.
  void StoppedForClose();

 private:
  struct TJob {
    uint64_t RowId = 0;  // the row it came from, found again by id
    TlvFilesRecord Record;
    std::string Output;       // claimed while the job's task may write it
    int LengthMs = 0;         // what the job will convert, 0 when unknown
    bool Ended = false;       // its row shows how it ended
    std::string Notes;        // what the profile left out of the source, one line each
    float DisplayAspect = 0;  // the source picture's shown width / height, 0 when unknown
  };

  void MakeRunner();
  // After the tasks were stopped and joined without their notices: what JobEnded would have done
  // with each output.
  void AbandonJobs();
  int PrepareJob(int job);
  void JobProgress(int job, int currentMs, int64_t size, int totalMs);
  void JobEnded(int job, bool finished, bool exception, const std::string &message);
  void BatchFinished();
  void AfterFinish();
  void Tell(int icon, const QString &text);
  // The running job's row shows that the batch is stopping.
  void ShowStopping();
  // Shows the end of a job in its row's progress column; `reason` is the tool tip of a failure.
  void ShowResult(TJob &job, const QString &text, const QString &reason = QString());
  QString FailureText(const TlvFilesRecord &record, int failure, const std::string &detail) const;
  int64_t NowMs() const;

  TFFmpegVCL &FComponent;
  TWindowLinks FLinks;
  TFrameCapture FFrames;
  TfrmProgress *FProgress = nullptr;
  std::vector<TJob> FJobs;
  std::set<QString> FToldFailures;  // the failures this batch has told already
  std::unique_ptr<TOutputPlanner> FPlanner;
  std::unique_ptr<TBatchStart> FStart;
  std::unique_ptr<TBatchRunner> FRunner;
  TBatchJournal FJournal;
  TRunEstimate FEstimate;
  int FCurrentJob = -1;
  int64_t FTaskBeganMs = 0;  // when the running task began (the last one ended)
  int FFinishedCount = 0;
  int FFailedCount = 0;
  bool FRunning = false;
  bool FCancelled = false;
  bool FClosing = false;
  const std::chrono::steady_clock::time_point FEpoch = std::chrono::steady_clock::now();
  // When the worker last copied a frame in, to copy no more than the window can show.
  std::atomic<int64_t> FLastCaptureMs{-1000};
  // How each job's task ended (finished whole or not), as its thread told it.
  std::mutex FEndsLock;
  std::map<int, bool> FEndsOnWorkers;
  // Calls posted from worker threads check it: once the controller is gone they do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace marvo
