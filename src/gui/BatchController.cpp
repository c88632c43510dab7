#include "gui/BatchController.h"

#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AfterFinish.h"
#include "app/BatchRunner.h"
#include "app/BatchStart.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/SourceFilters.h"
#include "app/UserProfiles.h"
#include "common/Format.h"
#include "common/PartialFile.h"
#include "common/Paths.h"
#include "gui/SourceListModel.h"
#include "gui/dialogs/FolderWarning.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/UiSeams.h"

namespace marvo {

namespace {

// The worker copies a frame in no more often than this: the window repaints every 100 ms, and a
// copy of every frame would only cost the conversion time.
constexpr int64_t CaptureEveryMs = 50;

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

QString AppTitle() {
  return Q(GlobalObject().AppName());
}

// What a row will convert: its trim, else the rest of the source after the start.
int LengthOfRow(const TlvFilesRecord &record) {
  if (record.TrimLength > 0) return record.TrimLength;
  return std::max(record.Duration * 1000 - record.StartTime, 0);
}

}  // namespace

TBatchController::TBatchController(TFFmpegVCL &component, TWindowLinks links)
    : FComponent(component),
      FLinks(std::move(links)),
      FJournal(TBatchJournal::OfSettings(GlobalObject().SettingsFile())) {}

TBatchController::~TBatchController() {
  // The window goes during a batch only when the program ends without the window's close (its
  // close stops the batch and waits for the end's notice without blocking). Nothing is served
  // here: a nested loop would run queued calls (a file handed over, a probe's result) into a
  // window that is half gone. The tasks are stopped and their threads joined right here instead,
  // while this controller, whose handlers and frame capture those threads call, is still whole;
  // the notices they post meanwhile find it gone and do nothing. Their partial outputs go with the
  // tasks, the claims with the planner, and the journal keeps the rows for the next start.
  if (FRunning) {
    FClosing = true;
    FRunner->Stop();
    FComponent.RemoveAllTasks();
    AbandonJobs();
  }
  FAlive.reset();
  FRunner.reset();
}

void TBatchController::AbandonJobs() {
  std::map<int, bool> ended;
  {
    std::lock_guard<std::mutex> lock(FEndsLock);
    ended = FEndsOnWorkers;
  }
  for (size_t job = 0; job < FJobs.size(); ++job) {
    TJob &j = FJobs[job];
    if (j.Ended || j.Output.empty()) continue;
    const auto end = ended.find(static_cast<int>(job));
    if (end != ended.end() && end->second) {
      FJournal.Done(static_cast<int>(job));  // whole: it stays, and is not converted again
      continue;
    }
    // A stopped task leaves its output short of what was asked, under the name this batch claimed.
    if (FileExists(j.Output)) std::remove(j.Output.c_str());
  }
}

int64_t TBatchController::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FEpoch).count();
}

void TBatchController::Tell(int icon, const QString &text) {
  QWidget *parent = FProgress && FProgress->isVisible() ? static_cast<QWidget *>(FProgress) : FLinks.Window;
  ui::ShowMessage(parent, static_cast<QMessageBox::Icon>(icon), AppTitle(), text);
}

QString TBatchController::FailureText(const TlvFilesRecord &record, int failure, const std::string &detail) const {
  const QString source = Q(record.SourceFile);
  switch (static_cast<TRowFailure>(failure)) {
    case TRowFailure::Folder:
      return tr("%1 是文件夹，不是媒体文件。").arg(source);
    case TRowFailure::Missing:
      return tr("找不到源文件:%1").arg(source);
    case TRowFailure::Unreadable:
      return tr("无法打开源文件:%1\n%2").arg(source, Q(detail));
    case TRowFailure::NoOutputName:
      return tr("无法在输出目录中建立输出文件:%1").arg(Q(detail));
    case TRowFailure::BadSettings:
      return tr("输出格式的设置中有错误的值:%1").arg(Q(detail));
    case TRowFailure::NoSound:
      return tr("%1 没有声音，无法转换为只含声音的文件。").arg(source);
    case TRowFailure::InputFailed:
    case TRowFailure::OutputFailed:
    case TRowFailure::Refused:
    case TRowFailure::None:
      break;
  }
  return tr("无法转换 %1:\n%2").arg(source, Q(detail));
}

void TBatchController::StartBatch() {
  if (FRunning) return;
  std::vector<TJob> jobs;
  const TSourceList &list = FLinks.Model->List();
  for (int row = 0; row < list.Count(); ++row)
    if (list.Row(row).Checked)
      jobs.push_back({list.Row(row).Id, list.Row(row).Record, std::string(), 0, false, std::string()});
  if (jobs.empty()) return;
  // The result of an earlier batch is not this one's.
  for (const TJob &job : jobs) FLinks.Model->SetProgress(job.RowId, std::string());
  if (FLinks.StopPreview) FLinks.StopPreview();
  if (!FComponent.LoadMediaLibraries()) {
    Tell(QMessageBox::Critical, Q(FComponent.LastErrorMessage()));
    return;
  }

  const std::string settingsFile = GlobalObject().SettingsFile();
  FComponent.SetLogLevel(llInfo);
  // A stopped file is removed (it is short of what was asked): the stop need not finish it first.
  FComponent.SetKeepStoppedOutputs(false);
  ApplyStoredPriority(FComponent, TIniFile(settingsFile).Load());
  FComponent.RemoveAllTasks();
  const int profile = FLinks.CurrentProfile();
  try {
    // A profile whose choices were never saved converts with its default choice, as the profile
    // settings dialog would have stored it; without it the builder would find no encoders.
    TProfileChoice(GlobalObject()).EnsureProfileSection(profile);
  } catch (const std::exception &e) {
    Tell(QMessageBox::Critical, Q(e.what()));
    return;
  }
  const std::string suffix = OutputSuffix(ProfileFileExt(LoadProfileDocument(GlobalObject()), profile));
  std::string warning;
  const std::string folder = PrepareOutputFolder(settingsFile, [&warning](const std::string &text) { warning = text; });
  if (!warning.empty()) {
    ShowFolderWarning(FLinks.Window, warning);
    if (FLinks.ShowOutputFolder) FLinks.ShowOutputFolder(Q(FallbackFolder()));
  }

  FJobs = std::move(jobs);
  std::vector<TlvFilesRecord> records;
  for (TJob &job : FJobs) {
    job.LengthMs = LengthOfRow(job.Record);
    records.push_back(job.Record);
  }
  try {
    FJournal.Begin(records);
  } catch (const std::exception &) {
    // Without a journal the batch runs all the same; only a crash could not be mended.
  }
  FStart.reset();
  FPlanner = std::make_unique<TOutputPlanner>(folder);
  FStart = std::make_unique<TBatchStart>(FComponent, *FPlanner, profile, suffix);
  FFrames.Clear();
  {
    std::lock_guard<std::mutex> lock(FEndsLock);
    FEndsOnWorkers.clear();
  }
  FCurrentJob = -1;
  FFinishedCount = FFailedCount = 0;
  FCancelled = FClosing = false;
  FToldFailures.clear();
  FTaskBeganMs = NowMs();
  FEstimate = TRunEstimate();
  MakeRunner();

  FRunning = true;
  if (FLinks.SetRunning) FLinks.SetRunning(true);
  if (!FProgress) {
    FProgress = new TfrmProgress(FLinks.Window, FLinks.Themes, FFrames);
    connect(FProgress, &TfrmProgress::PauseRequested, this, [this] {
      FComponent.PauseTasks();
      FEstimate.Pause(NowMs());
    });
    connect(FProgress, &TfrmProgress::ResumeRequested, this, [this] {
      FComponent.ResumeTasks();
      FEstimate.Resume(NowMs());
    });
    connect(FProgress, &TfrmProgress::StopRequested, this, [this] {
      if (!FRunning) return;
      FCancelled = true;
      FRunner->Stop();
      ShowStopping();
    });
  }
  FProgress->Begin();
  FRunner->Start(static_cast<int>(FJobs.size()), 1);
}

void TBatchController::MakeRunner() {
  std::weak_ptr<bool> alive = FAlive;
  TMainThreadDispatcher &dispatcher = FComponent.Dispatcher();
  TBatchRunner::THandlers handlers;
  handlers.Prepare = [this](int job, int) { return PrepareJob(job); };
  handlers.Progress = [this, alive, &dispatcher](int job, int, int, int currentMs, float, float, int64_t size,
                                                 int totalMs) {
    dispatcher.Post([this, alive, job, currentMs, size, totalMs] {
      if (alive.lock()) JobProgress(job, currentMs, size, totalMs);
    });
  };
  handlers.Terminate = [this, alive, &dispatcher](int job, int, bool finished, bool exception,
                                                  const std::string &message) {
    {
      // Read only by a destruction that cannot wait for the posted notice.
      std::lock_guard<std::mutex> lock(FEndsLock);
      FEndsOnWorkers[job] = finished && !exception;
    }
    dispatcher.Post([this, alive, job, finished, exception, message] {
      if (alive.lock()) JobEnded(job, finished, exception, message);
    });
  };
  handlers.Ended = [this, alive, &dispatcher] {
    // Posted behind the tasks' own notices, which are on their way to the main thread too.
    dispatcher.Post([this, alive] {
      if (alive.lock()) BatchFinished();
    });
  };
  FRunner.reset();
  FRunner = std::make_unique<TBatchRunner>(FComponent, std::move(handlers));
  FComponent.AssignEvents([this](TCustomFFmpegVCL &component) {
    // The window shows a picture at most every CaptureEveryMs: the pictures between pass untouched,
    // without being made into bitmaps at all.
    component.OnCustomHookWanted = [this](int) { return NowMs() - FLastCaptureMs.load() >= CaptureEveryMs; };
    component.OnCustomHook = [this](int, TBitmap &bitmap, int, int64_t, bool &update, bool &) {
      // The picture is only looked at: converting it back would cost time and a little colour.
      update = false;
      FLastCaptureMs = NowMs();
      FFrames.Capture(bitmap);
    };
  });
}

int TBatchController::PrepareJob(int job) {
  TJob &j = FJobs[static_cast<size_t>(job)];
  // A row whose file became a named pipe or a device since it was added: its open here, in the
  // main thread, could wait for ever.
  const bool openable = !IsSpecialFile(j.Record.SourceFile);
  TPreparedTask prepared;
  if (openable) {
    prepared = FStart->Prepare(j.Record, {}, {}, [](TInputOptions &, TOutputOptions &out) { out.CustomHook = true; });
  } else {
    prepared.Failure = TRowFailure::Unreadable;
    prepared.Detail = "not a regular file";
  }
  if (prepared.Failure == TRowFailure::None) {
    j.Output = prepared.Output;
    j.Notes.clear();
    for (const std::string &notice : prepared.Notices) j.Notes += (j.Notes.empty() ? "" : "\n") + notice;
    j.DisplayAspect = prepared.DisplayAspect;
    return prepared.Task;
  }
  ++FFailedCount;
  FJournal.Done(job);
  // Told from the main loop: a box here would hold up the tasks being made.
  const QString text = FailureText(j.Record, static_cast<int>(prepared.Failure), prepared.Detail);
  ShowResult(j, tr("失败"), text);
  // Rows that fail for one cause (an output folder that takes no file) are told once; each row
  // keeps the reason in its tool tip.
  if (!FToldFailures.insert(text).second) return -1;
  QMetaObject::invokeMethod(
      this, [this, text] { Tell(QMessageBox::Warning, text); }, Qt::QueuedConnection);
  return -1;
}

void TBatchController::JobProgress(int job, int currentMs, int64_t size, int totalMs) {
  // Reports still on their way after a stop would put a percentage back over "stopping".
  if (!FRunning || FCancelled || FClosing) return;
  const TJob &j = FJobs[static_cast<size_t>(job)];
  if (job != FCurrentJob) {
    FCurrentJob = job;
    const TlvFilesRecord &r = j.Record;
    FProgress->SetCrop(QMargins(r.CropLeft, r.CropTop, r.CropRight, r.CropBottom));
    FProgress->SetDisplayAspect(j.DisplayAspect);
    int64_t later = 0;
    for (size_t next = static_cast<size_t>(job) + 1; next < FJobs.size(); ++next) later += FJobs[next].LengthMs;
    FEstimate.BeginTask(FTaskBeganMs, totalMs, later);
  }
  FEstimate.Update(NowMs(), currentMs, totalMs);
  const std::optional<int> percent = ProgressPercent(currentMs, totalMs);
  FLinks.Model->SetProgress(j.RowId, percent ? Format("%d%%", *percent) : std::string());

  TProgressReport report;
  report.Task = job + 1;
  report.TaskCount = static_cast<int>(FJobs.size());
  report.CurrentMs = currentMs;
  report.TotalMs = totalMs;
  report.Size = size;
  report.Output = j.Output;
  report.Speed = FEstimate.Speed();
  report.TaskLeftMs = FEstimate.TaskLeftMs();
  report.BatchLeftMs = FEstimate.BatchLeftMs();
  FProgress->ShowReport(report);
}

void TBatchController::JobEnded(int job, bool finished, bool exception, const std::string &message) {
  TJob &j = FJobs[static_cast<size_t>(job)];
  FTaskBeganMs = NowMs();
  // The claim is on the planned name; the file itself may have taken the next one.
  const std::string planned = j.Output;
  if (!planned.empty()) j.Output = TakeCommittedName(planned);
  if (j.Output != planned) {
    const std::string note =
        "\"" + planned + "\" was written by someone else meanwhile and is kept; the output is \"" + j.Output + "\"";
    j.Notes += (j.Notes.empty() ? "" : "\n") + note;
    const int row = FLinks.Model->RowOf(j.RowId);
    if (row >= 0) {
      FLinks.Model->Record(row).OutputFile = j.Output;
      FLinks.Model->RowChanged(row);
    }
  }
  if (finished && !exception) {
    ++FFinishedCount;
    // The row's tool tip tells what the output left out (a subtitle its container cannot hold).
    // A message of a finished task says its output is short of its source: shown with the notes.
    const std::string reason = message.empty() ? j.Notes : j.Notes.empty() ? message : message + "\n" + j.Notes;
    ShowResult(j, tr("完成"), Q(reason));
    FProgress->TaskFinished();
    FJournal.Done(job);
  } else if (exception) {
    ++FFailedCount;
    FJournal.Done(job);
    ShowResult(j, tr("失败"), Q(message));
    Tell(QMessageBox::Warning, Q(message));
  } else {
    // Stopped: the task that was converting was cancelled; one made ready behind it never began.
    ShowResult(j, job == FCurrentJob ? tr("已取消") : tr("未转换"));
  }
  if (!finished && !exception && !j.Output.empty() && FileExists(j.Output)) {
    // Stopped right as it completed: the file is short of what was asked and no result. The name
    // is this batch's own (it holds the claim), so nothing of anyone else's goes.
    std::remove(j.Output.c_str());
  }
  if (!planned.empty()) FPlanner->Release(planned);
  j.Output.clear();
}

void TBatchController::ShowStopping() {
  // The stop takes as long as the running task needs to let go of its files; until its end arrives
  // the row says so, instead of the percentage it had when the stop was asked.
  for (const TJob &job : FJobs)
    if (!job.Ended) return FLinks.Model->SetProgress(job.RowId, tr("正在停止…").toStdString());
}

void TBatchController::ShowResult(TJob &job, const QString &text, const QString &reason) {
  job.Ended = true;
  FLinks.Model->SetProgress(job.RowId, text.toStdString(), reason.toStdString());
}

void TBatchController::BatchFinished() {
  FRunning = false;
  for (TJob &job : FJobs)
    if (!job.Ended) ShowResult(job, tr("未转换"));
  FProgress->CloseAtEnd();
  if (FLinks.SetRunning) FLinks.SetRunning(false);
  // A batch the program's closing cut short is kept for the next start.
  if (!FClosing) FJournal.End();
  const bool completed = !FCancelled && !FClosing;
  if (completed) AfterFinish();
  if (completed && FLinks.Window && !FLinks.Window->isActiveWindow())
    ui::Notify(AppTitle(), FFailedCount == 0
                               ? tr("转换完成。")
                               : tr("转换完成: %1 个文件成功, %2 个文件失败。").arg(FFinishedCount).arg(FFailedCount));
  emit BatchEnded();
  if (FClosing) emit StoppedForClose();
}

void TBatchController::AfterFinish() {
  const TAfterFinish actions =
      AfterFinishActions(true, FFinishedCount, FProgress->OpenFolderWhenDone(), FProgress->ShutDownWhenDone());
  if (actions.OpenFolder && FLinks.OpenOutputFolder) FLinks.OpenOutputFolder();
  if (!actions.PowerOff) return;
  const QString refusal = ui::PowerOff();
  if (!refusal.isEmpty()) Tell(QMessageBox::Warning, tr("无法关闭电脑:%1").arg(refusal));
}

TBatchController::TCloseAnswer TBatchController::CloseRequested(bool mayAsk) {
  if (!FRunning) return TCloseAnswer::CloseNow;
  if (FClosing) return TCloseAnswer::WhenStopped;  // asked and answered already
  QWidget *parent = FProgress && FProgress->isVisible() ? static_cast<QWidget *>(FProgress) : FLinks.Window;
  if (mayAsk && !ui::Ask(parent, AppTitle(), tr("正在转换。要停止转换并退出吗？"))) return TCloseAnswer::Stay;
  // The answer may have come after the batch ended by itself.
  if (!FRunning) return TCloseAnswer::CloseNow;
  FClosing = true;
  FRunner->Stop();
  ShowStopping();
  return TCloseAnswer::WhenStopped;
}

void TBatchController::OfferRestore() {
  // Only journals of programs that are gone: another copy's running batch is its own business.
  const std::vector<std::string> journals = TBatchJournal::LeftBehind(GlobalObject().SettingsFile());
  std::vector<TlvFilesRecord> rows;
  for (const std::string &path : journals)
    for (TlvFilesRecord &row : TBatchJournal(path).Unfinished()) rows.push_back(std::move(row));
  TSourceListModel &model = *FLinks.Model;
  std::erase_if(rows, [&model](const TlvFilesRecord &row) {
    return !FileExists(row.SourceFile) || model.List().Contains(row.SourceFile);
  });
  if (!rows.empty() && ui::Ask(FLinks.Window, AppTitle(),
                               tr("上次的转换没有完成。要把还没有转换的 %1 个文件放回列表吗？").arg(rows.size())))
    for (TlvFilesRecord &row : rows)
      if (!model.List().Contains(row.SourceFile)) model.AppendRow(std::move(row));
  // Offered once: the answer stands. Only what was offered goes.
  for (const std::string &path : journals) TBatchJournal::Discard(path);
}

}  // namespace marvo
