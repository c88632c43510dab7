// Tools > "Watch folder...": the dialog asks what to watch, a job watches it with the window's
// current profile and output folder, and a status line shows the watch and stops it.

#include "gui/MainWindowWatch.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileChoice.h"
#include "app/UserProfiles.h"
#include "app/WatchChoice.h"
#include "gui/dialogs/FolderWarning.h"
#include "gui/dialogs/TfrmWatchFolder.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmMain.h"

namespace marvo {

namespace {

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

// Creates FWatch, which the other watch methods use without a null check, so this must run before
// any of them.
void TfrmMain::SetUpWatchFolder() {
  FWatch = std::make_unique<TWatchPart>();
  FWatch->Command = new QAction(tr("监视文件夹(&W)..."), this);
  FWatch->Command->setObjectName("actWatchFolder");
  FUi->mnuTools->insertAction(FUi->mnuStyle->menuAction(), FWatch->Command);
  connect(FWatch->Command, &QAction::triggered, this, &TfrmMain::ShowWatchFolder);

  FWatch->Status = new QLabel(this);
  FWatch->Status->setObjectName("lblWatchStatus");
  // A long folder name is cut off at the window's edge (its whole text is the tool tip), rather than
  // widening the window.
  FWatch->Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FWatch->StopButton = new QPushButton(tr("停止监视"), this);
  FWatch->StopButton->setObjectName("btnWatchStop");
  statusBar()->addWidget(FWatch->Status, 1);
  statusBar()->addPermanentWidget(FWatch->StopButton);
  connect(FWatch->StopButton, &QPushButton::clicked, this, &TfrmMain::StopWatch);
  // The line is there only while a watch runs.
  statusBar()->hide();
}

// Null until the command has opened the dialog for the first time.
TfrmWatchFolder *TfrmMain::WatchDialog() const {
  return FWatch->Dialog;
}

// Null while no watch exists; the pointer dies with the job in WatchEnded, so callers must not
// keep it.
TWatchFolderJob *TfrmMain::WatchJob() const {
  return FWatch->Job.get();
}

// StartWatch copies the value into the job's options, so a change during a watch counts only from
// the next one.
void TfrmMain::SetWatchSettleMs(int ms) {
  FWatch->SettleMs = ms;
}

void TfrmMain::ShowWatchFolder() {
  // The test is for the job, not for Running(): while a stopped job still waits for WatchEnded,
  // the command cannot open the dialog and start a second one.
  if (FWatch->Job) {
    StopWatch();
    return;
  }
  // The dialog is made once and reused, so accepted is connected once and one acceptance starts
  // one watch.
  if (!FWatch->Dialog) {
    FWatch->Dialog = new TfrmWatchFolder(this, this);
    connect(FWatch->Dialog, &QDialog::accepted, this, &TfrmMain::StartWatch);
  }
  // The fields are filled from the settings file at each opening, so edits from a cancelled dialog
  // do not come back.
  FWatch->Dialog->SetChoice(StoredWatchChoice(TIniFile(GlobalObject().SettingsFile()).Load()));
  // Returns at once; StartWatch runs later, when the dialog is accepted.
  FWatch->Dialog->open();
}

void TfrmMain::StartWatch() {
  const TWatchChoice choice = FWatch->Dialog->Choice();
  const std::string settingsFile = GlobalObject().SettingsFile();
  try {
    TIniFile settings(settingsFile);
    StoreWatchChoice(settings, choice);
  } catch (const std::exception &) {
    // Only the next dialog's fields are lost; the watch runs all the same.
  }
  // The profile is read once, here: choosing another in the window later does not change the
  // options of a running watch.
  const int profile = FUi->cbOutputFormat->currentIndex();
  try {
    TProfileChoice(GlobalObject()).EnsureProfileSection(profile);
  } catch (const std::exception &e) {
    Message(QMessageBox::Critical, AppTitle(), Q(e.what()));
    // No job exists yet, so the command and the hidden status line need no undoing.
    return;
  }
  std::string warning;
  // The callback only stores the text; the warning is shown after the call has returned, and the
  // folder field then follows the folder it gave back.
  const std::string output = PrepareOutputFolder(settingsFile, [&warning](const std::string &text) { warning = text; });
  if (!warning.empty()) {
    ShowFolderWarning(this, warning);
    FUi->edDirectory->setText(Q(WatchFolderName(output)));
  }

  TWatchOptions options;
  options.Rules.Folder = WatchFolderName(choice.Folder);
  options.Rules.Recursive = choice.Recursive;
  options.Rules.OutputFolder = WatchFolderName(output);
  if (choice.MoveOriginals) options.Rules.DoneFolder = WatchFolderName(choice.DoneFolder);
  options.Rules.SettleMs = FWatch->SettleMs;
  options.Profile = profile;
  options.Suffix = OutputSuffix(ProfileFileExt(LoadProfileDocument(GlobalObject()), profile));

  // The signals are connected before Start, so that nothing emitted while it runs is missed.
  FWatch->Job = std::make_unique<TWatchFolderJob>(FDispatcher);
  TWatchFolderJob *job = FWatch->Job.get();
  connect(job, &TWatchFolderJob::StatusChanged, FWatch->Status, [label = FWatch->Status](const QString &text) {
    label->setText(text);
    label->setToolTip(text);
  });
  connect(job, &TWatchFolderJob::FileFinished, this, [this](const QString &source, bool ok, const QString &detail) {
    FUi->mmoLog->appendPlainText(ok ? tr("已转换 %1 -> %2").arg(source, detail)
                                    : tr("转换失败 %1:%2").arg(source, detail));
  });
  connect(job, &TWatchFolderJob::Warning, this,
          [this](const QString &text) { FUi->mmoLog->appendPlainText(tr("监视文件夹:%1").arg(text)); });
  // WatchEnded destroys the job that sends this signal. Queued, it runs from the event loop after
  // the emission is over; a direct call would delete the sender in the middle of its own signal.
  connect(job, &TWatchFolderJob::Stopped, this, &TfrmMain::WatchEnded, Qt::QueuedConnection);
  const QString problem = job->Start(options);
  // An empty text means the watch has started. Otherwise the job is dropped here, which lets the
  // command open the dialog again.
  if (!problem.isEmpty()) {
    FWatch->Job.reset();
    Message(QMessageBox::Warning, AppTitle(), tr("无法监视这个文件夹:%1").arg(problem));
    return;
  }
  FWatch->Command->setText(tr("停止监视(&W)"));
  // StopWatch disabled the button if an earlier watch was stopped by hand.
  FWatch->StopButton->setEnabled(true);
  statusBar()->show();
}

// Only asks the job to stop. The job, the command's text and the status line stay until Stopped
// brings WatchEnded, and the disabled button takes no second click meanwhile.
void TfrmMain::StopWatch() {
  if (!FWatch->Job || !FWatch->Job->Running()) return;
  FWatch->StopButton->setEnabled(false);
  FWatch->Job->Stop();
}

void TfrmMain::WatchEnded() {
  FWatch->Job.reset();
  FWatch->Command->setText(tr("监视文件夹(&W)..."));
  statusBar()->hide();
}

}  // namespace marvo
