#include "gui/TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>

#include "app/AddReport.h"
#include "app/DamagedSettings.h"
#include "app/DurationReader.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/OutputNaming.h"
#include "app/ProfileCatalogue.h"
#include "app/SettingsKeys.h"
#include "app/SkinThemes.h"
#include "app/SourceFilters.h"
#include "app/SourcePaths.h"
#include "app/SourceUrls.h"
#include "app/TargetNames.h"
#include "app/UserProfiles.h"
#include "common/Paths.h"
#include "gui/BatchController.h"
#include "gui/FileListView.h"
#include "gui/FileRowDelegate.h"
#include "gui/MainWindowWatch.h"
#include "gui/MarvoApplication.h"
#include "gui/PreviewPane.h"
#include "gui/QueueCommands.h"
#include "gui/SourceListModel.h"
#include "gui/dialogs/SessionSeams.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/TfrmAbout.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmFileInfo.h"
#include "gui/dialogs/TfrmPreference.h"
#include "gui/dialogs/TfrmSettings.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/dialogs/TfrmWaterMark.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmMain.h"

namespace marvo {

namespace {

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

std::vector<std::string> ToStd(const QStringList &list) {
  std::vector<std::string> result;
  for (const QString &item : list) result.push_back(item.toStdString());
  return result;
}

// "<description> (<patterns>)": Qt reads the patterns from the last parentheses and the dialog
// hides them, so the user sees the description as it is.
QStringList OpenDialogFilters() {
  QStringList filters;
  for (const TSourceFilter &filter : SourceFilters()) {
    QStringList patterns;
    for (const std::string &pattern : DialogPatterns(filter)) patterns << Q(pattern);
    filters << QString("%1 (%2)").arg(QCoreApplication::translate("TSourceFilters", filter.Description.c_str()),
                                      patterns.join(' '));
  }
  return filters;
}

}  // namespace

// One add (a pick, a drop, the command line) as one job: its files go through the duration reader
// in order, rows appear as their files are known, and the job ends once, in FinishAdding. Clear
// cancels it: its files still pending are dropped and their results discarded.
struct TfrmMain::TAddBatch {
  std::vector<TPickedSource> Sources;
  size_t Next = 0;                    // the source whose result comes next
  std::set<std::string> FromFolders;  // found in a named folder: not media is no failure then
  QStringList Missing;
  QStringList NotRegular;  // named pipes, devices: never opened
  QStringList Refused;     // addresses that name no local file
  QStringList Failures;
  int SkippedInFolders = 0;
  QString FolderWarning;
  bool FolderMissingTold = false;
  bool FirstRowShown = false;
  bool Cancelled = false;
  TDurationReader::TCancelFlag CancelFlag;
};

TfrmMain::TfrmMain(TMainThreadDispatcher &dispatcher)
    : QMainWindow(nullptr),
      FDispatcher(dispatcher),
      FUi(std::make_unique<Ui::TfrmMain>()),
      FComponent(std::make_unique<TFFmpegVCL>(dispatcher)),
      FReader(std::make_unique<TDurationReader>(dispatcher)) {
  TGlobalObject &global = GlobalObject();
  QCoreApplication::setApplicationName(Q(global.AppName()));
  // Before anything reads the settings: a damaged file is set aside and the defaults are used.
  FDamagedSettingsKeptAs = SetAsideDamagedSettings(global.SettingsFile()).KeptAs;
  FTheme = ThemeForSkinIndex(
      TIniFile(global.SettingsFile()).ReadInteger(settings::Section, settings::SkinIndex, settings::SkinIndexDefault));
  if (TMarvoApplication *application = TMarvoApplication::Instance())
    application->SetErrorHandler([this](std::exception_ptr error) { ShowErrorBox(this, error); });
  FUi->setupUi(this);
  SetUpWidgets();
  SetUpPreview();
  FBatch = std::make_unique<TBatchController>(
      *FComponent,
      TBatchController::TWindowLinks{this, this, FModel, [this] { return FUi->cbOutputFormat->currentIndex(); },
                                     [this](bool running) { SetBatchRunning(running); },
                                     [this](const QString &folder) { FUi->edDirectory->setText(folder); },
                                     [this] { OpenOutputFolder(); }, [this] { FPreview->StopPreview(); }});
  ConnectCommands();
  new TQueueCommands({this, FModel, [this] { return FUi->cbOutputFormat->currentIndex(); },
                      [this] { return FUi->edDirectory->text(); }, [this] { ShowStoredChoices(); }},
                     FUi->mnuFile, FUi->actSettings);
  SetUpShortcuts();
  SetUpWatchFolder();
  connect(FBatch.get(), &TBatchController::StoppedForClose, this, &QWidget::close, Qt::QueuedConnection);
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
  // A program that ends without the window's close (SIGTERM, SIGINT, SIGHUP) still keeps its place
  // and shape; a closed window saved them when it closed.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (isVisible()) SaveShape();
  });
  UpdateListState();
  RestoreShape();
}

TfrmMain::~TfrmMain() {
  // No event is served from here on (nothing here waits in a loop), so no queued call reaches a
  // member already gone. A batch still running (the program ends without the window's close) is
  // stopped first, its tasks' threads joined while the controller they call and the widgets it
  // owns are whole; then the reader, whose workers touch nothing of the window.
  FBatch.reset();
  FReader.reset();
  if (TMarvoApplication *application = TMarvoApplication::Instance()) application->SetErrorHandler({});
}

void TfrmMain::SetUpWidgets() {
  FModel = new TSourceListModel(this);
  TFileListView *list = FUi->lvFiles;
  list->setModel(FModel);
  list->setItemDelegate(new TFileRowDelegate([this] { return FTheme; }, list));
  list->SetBackgroundPicture(Q(DataFolder() + "skin/lvBack.bmp"));

  QStyle *style = this->style();
  FUi->btnAdd->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
  FUi->btnRemove->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
  FUi->btnClear->setIcon(style->standardIcon(QStyle::SP_DialogResetButton));
  FUi->btnSettings->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
  FUi->btnStart->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
  FUi->btnExit->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
  FUi->btnStartBelow->setIcon(style->standardIcon(QStyle::SP_MediaPlay));

  for (int theme = 1; theme <= ThemeCount; ++theme) ThemeAction(theme)->setCheckable(true);

  FListMenu = new QMenu(this);
  FListMenu->setObjectName("pmList");
  FListCrop = FListMenu->addAction(tr("剪辑(&C)"));
  FListTrim = FListMenu->addAction(tr("修剪(&T)"));
  FListWatermark = FListMenu->addAction(tr("水印(&W)"));
  FListInfo = FListMenu->addAction(tr("视频信息"));
  FListMenu->addSeparator();
  FListAdd = FListMenu->addAction(tr("添加"));
  FListRemove = FListMenu->addAction(tr("删除"));
  FListClear = FListMenu->addAction(tr("清除"));
  FListStart = FListMenu->addAction(tr("开始"));
  // The row under the mouse is checked or unchecked where the user is, as in the Edit menu.
  FListMenu->addSeparator();
  FListMenu->addAction(FUi->actCheck);
  FListMenu->addAction(FUi->actUncheck);
}

void TfrmMain::SetUpPreview() {
  TPreviewPane::THost host;
  host.RowCount = [this] { return FModel->List().Count(); };
  host.SelectedRow = [this] { return SelectedRow(); };
  host.SelectRow = [this](int row) { SelectRow(row); };
  host.SourceFile = [this](int row) { return FModel->List().Row(row).Record.SourceFile; };
  host.AddFiles = [this] { AddFiles(); };
  host.Log = [this](const QString &line) { FUi->mmoLog->appendPlainText(line); };
  FPreview = new TPreviewPane(FDispatcher, std::move(host), this);
  FUi->splList->addWidget(FPreview);
  FPreview->SetUp();
  MakeResizable();
}

void TfrmMain::SetUpShortcuts() {
  // The keys desktop programs use for these commands; the actions are in the menus, so the keys
  // work wherever the focus is in the window (a line edit keeps its own Delete).
  FUi->actAdd->setShortcut(QKeySequence::Open);
  FUi->actRemove->setShortcut(QKeySequence::Delete);
  FUi->actStart->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  FUi->actHelp->setShortcut(QKeySequence::HelpContents);
  for (QAction *action : {FUi->actAdd, FUi->actRemove, FUi->actStart, FUi->actHelp})
    action->setShortcutContext(Qt::WindowShortcut);
}

void TfrmMain::ConnectCommands() {
  connect(FUi->btnAdd, &QToolButton::clicked, this, &TfrmMain::AddFiles);
  connect(FUi->actAdd, &QAction::triggered, this, &TfrmMain::AddFiles);
  connect(FListAdd, &QAction::triggered, this, &TfrmMain::AddFiles);
  connect(FUi->btnRemove, &QToolButton::clicked, this, &TfrmMain::RemoveSelected);
  connect(FUi->actRemove, &QAction::triggered, this, &TfrmMain::RemoveSelected);
  connect(FListRemove, &QAction::triggered, this, &TfrmMain::RemoveSelected);
  connect(FUi->btnClear, &QToolButton::clicked, this, &TfrmMain::AskThenClearList);
  connect(FUi->actClear, &QAction::triggered, this, &TfrmMain::AskThenClearList);
  connect(FListClear, &QAction::triggered, this, &TfrmMain::AskThenClearList);
  connect(FUi->btnExit, &QToolButton::clicked, this, &QWidget::close);
  connect(FUi->actExit, &QAction::triggered, this, &QWidget::close);

  connect(FUi->actCheckAll, &QAction::triggered, this, &TfrmMain::CheckAll);
  connect(FUi->actUncheckAll, &QAction::triggered, this, &TfrmMain::UncheckAll);
  connect(FUi->actReverseCheck, &QAction::triggered, this, &TfrmMain::ReverseCheck);
  connect(FUi->actCheck, &QAction::triggered, this, &TfrmMain::CheckCurrent);
  connect(FUi->actUncheck, &QAction::triggered, this, &TfrmMain::UncheckCurrent);
  connect(FUi->mnuEdit, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditMenu);
  connect(FUi->mnuStyle, &QMenu::aboutToShow, this, &TfrmMain::UpdateStyleMenu);
  for (int theme = 1; theme <= ThemeCount; ++theme)
    connect(ThemeAction(theme), &QAction::triggered, this, [this, theme] { ChooseTheme(theme); });

  for (QAbstractButton *start :
       {static_cast<QAbstractButton *>(FUi->btnStart), static_cast<QAbstractButton *>(FUi->btnStartBelow)})
    connect(start, &QAbstractButton::clicked, FBatch.get(), &TBatchController::StartBatch);
  for (QAction *start : {FUi->actStart, FListStart})
    connect(start, &QAction::triggered, FBatch.get(), &TBatchController::StartBatch);

  connect(FUi->btnBrows, &QPushButton::clicked, this, &TfrmMain::Browse);
  connect(FUi->btnOpen, &QPushButton::clicked, this, &TfrmMain::OpenOutputFolder);
  connect(FUi->cbOutputFormat, &QComboBox::currentIndexChanged, this, &TfrmMain::ProfileChanged);

  SetUpHelpMenu();
  connect(FUi->actAbout, &QAction::triggered, this, &TfrmMain::ShowAbout);
  connect(FUi->actOptions, &QAction::triggered, this, &TfrmMain::ShowPreferences);
  connect(FListInfo, &QAction::triggered, this, &TfrmMain::ShowFileInfo);
  connect(FUi->actCrop, &QAction::triggered, this, &TfrmMain::ShowCrop);
  connect(FListCrop, &QAction::triggered, this, &TfrmMain::ShowCrop);
  connect(FUi->actTrim, &QAction::triggered, this, &TfrmMain::ShowTrim);
  connect(FListTrim, &QAction::triggered, this, &TfrmMain::ShowTrim);
  connect(FUi->actWatermark, &QAction::triggered, this, &TfrmMain::ShowWaterMark);
  connect(FListWatermark, &QAction::triggered, this, &TfrmMain::ShowWaterMark);
  connect(FUi->btnSettings, &QToolButton::clicked, this, &TfrmMain::ShowSettings);
  connect(FUi->btnOptions, &QPushButton::clicked, this, &TfrmMain::ShowSettings);
  connect(FUi->actSettings, &QAction::triggered, this, &TfrmMain::ShowSettings);

  TFileListView *list = FUi->lvFiles;
  connect(list, &TFileListView::FilesDropped, this, [this](const QStringList &paths) { AddSources(paths, true); });
  connect(list, &TFileListView::ListMenuRequested, this, &TfrmMain::ShowListMenu);
  connect(list, &QAbstractItemView::doubleClicked, this, [this] {
    if (SelectedRow() >= 0) FPreview->PlayPreview();
  });
  // A Play asked for on the empty list waits for the add; a batch started meanwhile comes first.
  connect(this, &TfrmMain::SourcesAdded, FPreview, [this] {
    if (FBatch && !FBatch->Running()) FPreview->FilesAdded();
  });
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmMain::UpdateListState);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, &TfrmMain::UpdateListState);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::UpdateListState);
  // Rows coming in are named as they come (PlanOutput); any other change of the list renames.
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::RefreshTargets);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmMain::RefreshTargets);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, &TfrmMain::RefreshTargets);
  connect(FModel, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
            if (roles.contains(Qt::CheckStateRole)) RefreshTargets();
          });
}

TFileListView *TfrmMain::FileList() const {
  return FUi->lvFiles;
}

QAction *TfrmMain::ThemeAction(int theme) const {
  QAction *const actions[ThemeCount] = {FUi->actTheme1, FUi->actTheme2, FUi->actTheme3, FUi->actTheme4,
                                        FUi->actTheme5, FUi->actTheme6, FUi->actTheme7};
  return IsTheme(theme) ? actions[theme - 1] : nullptr;
}

QString TfrmMain::AppTitle() const {
  return Q(GlobalObject().AppName());
}

void TfrmMain::Message(int icon, const QString &caption, const QString &text) {
  ui::ShowMessage(this, static_cast<QMessageBox::Icon>(icon), caption, text);
}

// The steps of every real show; a window restored from the task bar gets a spontaneous show event
// and keeps its state.
void TfrmMain::showEvent(QShowEvent *event) {
  if (!event->spontaneous()) RunShowSteps();
  QMainWindow::showEvent(event);
}

// Every close (the close box, Alt+F4, Exit, the session ending, a termination signal) comes here. During a batch the
// window stays until the batch that the close stopped has ended, then closes itself.
void TfrmMain::closeEvent(QCloseEvent *event) {
  if (!FBatch) return QMainWindow::closeEvent(event);  // being destroyed
  const TBatchController::TCloseAnswer answer = FBatch->CloseRequested(!FEndingWithoutQuestions);
  if (answer != TBatchController::TCloseAnswer::CloseNow) {
    // The batch is stopping; its end closes the window (StoppedForClose).
    if (answer == TBatchController::TCloseAnswer::WhenStopped) FGoing = true;
    return event->ignore();
  }
  FGoing = true;
  SaveShape();
  QMainWindow::closeEvent(event);
  if (FExitStatus >= 0) QCoreApplication::exit(FExitStatus);
}

void TfrmMain::SessionEnding() {
  // Nobody can answer a question now: the batch stops and its rows wait for the next start; the
  // window closes at once or when the batch has ended.
  FEndingWithoutQuestions = true;
  close();
}

void TfrmMain::EndOnSignal(int status) {
  // As at the session's end, and the program leaves its loop with `status` once the window has
  // closed, not before: the batch's end still has its partial output to remove.
  FExitStatus = status;
  QGuiApplication::setQuitOnLastWindowClosed(false);
  SessionEnding();
}

bool TfrmMain::TakeHandedFiles(const QStringList &files) {
  if (FGoing) return false;
  if (!files.isEmpty()) AddSources(files, true);
  return true;
}

void TfrmMain::SetBatchRunning(bool running) {
  // The progress window is not modal (so that the close box still reaches this window): the rest of
  // the window takes no input while a batch runs.
  centralWidget()->setEnabled(!running);
  menuBar()->setEnabled(!running);
  for (QWidget *control : {static_cast<QWidget *>(FUi->btnAdd), static_cast<QWidget *>(FUi->btnRemove),
                           static_cast<QWidget *>(FUi->btnClear), static_cast<QWidget *>(FUi->btnStart),
                           static_cast<QWidget *>(FUi->btnStartBelow)})
    control->setEnabled(!running);
  for (QAction *action : {FUi->actAdd, FUi->actRemove, FUi->actClear, FUi->actStart}) action->setEnabled(!running);
  if (!running) {
    UpdateListState();
    RefreshTargets();
  }
}

void TfrmMain::RunShowSteps() {
  FPreview->Reset();
  ApplyTheme(this, FTheme);
  FillProfileBox();
  const TIniFile settings(GlobalObject().SettingsFile());
  FUi->edDirectory->setText(Q(settings.ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder())));
  UpdateListState();
  setWindowTitle(Q(GlobalObject().MainCaption()));
  if (!FProfileFileChecked) {
    FProfileFileChecked = true;
    const std::string profileFile = GlobalObject().ProfileFile();
    // Told once the window is up, so that the message has a window to belong to.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (FBatch) FBatch->OfferRestore();
        },
        Qt::QueuedConnection);
    if (!FDamagedSettingsKeptAs.empty())
      QMetaObject::invokeMethod(
          this,
          [this] {
            Message(QMessageBox::Warning, AppTitle(),
                    tr("设置文件已损坏:%1。它已另存为 %2，将使用默认设置。")
                        .arg(Q(GlobalObject().SettingsFile()), Q(FDamagedSettingsKeptAs)));
          },
          Qt::QueuedConnection);
    if (!FileExists(profileFile))
      QMetaObject::invokeMethod(
          this,
          [this, profileFile] {
            Message(QMessageBox::Warning, AppTitle(),
                    tr("找不到输出格式文件:%1。输出格式将使用默认设置。").arg(Q(profileFile)));
          },
          Qt::QueuedConnection);
  }
}

void TfrmMain::ShowStoredChoices() {
  FillProfileBox();
  FUi->edDirectory->setText(Q(TIniFile(GlobalObject().SettingsFile())
                                  .ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder())));
  RefreshTargets();
}

void TfrmMain::FillProfileBox() {
  TCatalogueBox box;
  FillCatalogue(box);
  QComboBox *combo = FUi->cbOutputFormat;
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string &title : box.Items) combo->addItem(Q(title));
  combo->setMaxVisibleItems(box.DropDownCount);
  int stored = TIniFile(GlobalObject().SettingsFile())
                   .ReadInteger(settings::Section, settings::OutPutFormat, settings::OutPutFormatDefault);
  if (!IsProfileIndex(stored)) stored = settings::OutPutFormatDefault;
  combo->setCurrentIndex(stored);
}

void TfrmMain::ProfileChanged(int index) {
  if (index < 0) return;
  TIniFile(GlobalObject().SettingsFile()).WriteInteger(settings::Section, settings::OutPutFormat, index);
  RefreshTargets();
}

void TfrmMain::UpdateListState() {
  const bool hasRows = !FModel->List().Empty();
  TFileListView *list = FUi->lvFiles;
  list->header()->setVisible(hasRows);
  // The columns come back with the first row after the list was empty, at the widths the user
  // left them at.
  if (hasRows && !FColumnsShown) ShowColumnWidths();
  FColumnsShown = hasRows;
  for (QWidget *control : {static_cast<QWidget *>(FUi->btnRemove), static_cast<QWidget *>(FUi->btnClear),
                           static_cast<QWidget *>(FUi->btnStart), static_cast<QWidget *>(FUi->btnStartBelow)})
    control->setEnabled(hasRows);
  FUi->actRemove->setEnabled(hasRows);
  FUi->actClear->setEnabled(hasRows);
  FUi->actStart->setEnabled(hasRows);
}

int TfrmMain::SelectedRow() const {
  const QModelIndexList rows = FUi->lvFiles->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmMain::SelectRow(int row) {
  TFileListView *list = FUi->lvFiles;
  if (!FModel->List().ValidIndex(row)) return list->selectionModel()->clearSelection();
  const QModelIndex index = FModel->index(row, 0);
  list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list->scrollTo(index);
}

int TfrmMain::PendingFiles() const {
  return static_cast<int>(FPendingSources.size());
}

bool TfrmMain::LoadMediaLibraries() {
  if (FComponent->LoadMediaLibraries()) return true;
  const QString error = Q(FComponent->LastErrorMessage());
  FUi->mmoLog->appendPlainText(error);
  Message(QMessageBox::Critical, AppTitle(), error);
  return false;
}

void TfrmMain::AddFiles() {
  if (!LoadMediaLibraries()) return;
  const QStringList picked = ui::GetOpenFileNames(this, OpenDialogFilters());
  if (picked.isEmpty()) return;
  AddSources(picked, false);
}

void TfrmMain::AddSources(const QStringList &paths, bool expandFolders) {
  if (!LoadMediaLibraries()) return;
  std::vector<std::string> picked;
  // File managers pass "file://" addresses; every other address is refused in the add's message.
  const TSourceNames names = SourceNamesFrom(ToStd(paths));
  // One name per file whatever the caller gave (a relative name from the command line, a link).
  for (const std::string &path : names.Paths) picked.push_back(AbsoluteSourcePath(path));
  // A batch may be running (a file handed over by a file manager): the new rows only join the list
  // and wait for the next Start; the component's tasks are the batch's alone.
  auto batch = std::make_shared<TAddBatch>();
  for (const std::string &refused : names.Refused) batch->Refused << Q(refused);
  if (expandFolders) {
    TNamedPaths named = ExpandNamedPaths(picked);
    picked = std::move(named.Files);
    batch->FromFolders = std::move(named.FromFolders);
    for (const std::string &missing : named.Missing) batch->Missing << Q(missing);
    for (const std::string &other : named.NotRegular) batch->NotRegular << Q(other);
  }
  std::vector<std::string> notRegular;
  batch->Sources = SelectNewSources(
      picked,
      [this](const std::string &path) { return FModel->List().Contains(path) || FPendingSources.count(path) > 0; },
      &notRegular);
  for (const std::string &other : notRegular) batch->NotRegular << Q(other);
  std::vector<std::string> files;
  for (const TPickedSource &source : batch->Sources) {
    files.push_back(source.Path);
    FPendingSources.insert(source.Path);
  }
  FAdds.push_back(batch);
  batch->CancelFlag = FReader->Read(
      files, [this, batch](const TDurationResult &result) { SourceProbed(*batch, result); },
      [this, batch] { FinishAdding(batch); });
}

void TfrmMain::CancelAdds() {
  for (const std::shared_ptr<TAddBatch> &batch : FAdds) {
    batch->Cancelled = true;
    if (batch->CancelFlag) *batch->CancelFlag = true;
  }
  FPendingSources.clear();
}

void TfrmMain::SourceProbed(TAddBatch &batch, const TDurationResult &result) {
  if (batch.Cancelled) return;
  const TPickedSource source = batch.Sources.at(batch.Next++);
  FPendingSources.erase(source.Path);
  if (!result.Ok) {
    if (batch.FromFolders.count(source.Path) > 0)
      ++batch.SkippedInFolders;
    else
      batch.Failures << QString("%1: %2").arg(Q(source.Path), Q(ReasonWithoutPath(result.Error, source.Path)));
    return;
  }
  TlvFilesRecord record;
  record.PickIndex = source.PickIndex;
  record.SourceFile = source.Path;
  record.OutputFile = PlanOutput(batch, source.Path);
  record.Duration = result.DurationUs > 0 ? static_cast<int>(result.DurationUs / 1000000) : 0;
  FModel->AppendRow(std::move(record));
  // The selection moves once per add, with its first row, and only when nothing was selected:
  // the user may be working further down the list meanwhile.
  if (!batch.FirstRowShown) {
    batch.FirstRowShown = true;
    if (SelectedRow() < 0) SelectRow(0);
  }
  FUi->lvFiles->viewport()->update();
}

std::string TfrmMain::PlanOutput(TAddBatch &batch, const std::string &sourceFile) {
  const std::string settingsFile = GlobalObject().SettingsFile();
  const std::string stored =
      TIniFile(settingsFile).ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder());
  bool replaced = false;
  // Named now, made when a batch starts: adding files leaves no folder behind.
  const std::string folder = PlanOutputFolder(settingsFile, [&replaced](const std::string &) { replaced = true; });
  const std::string planned = NewOutputName(folder, sourceFile, CurrentSuffix(), FCheckedTargets);
  FCheckedTargets.insert(planned);
  const QString fallback = Q(FallbackFolder());
  if (replaced) {
    batch.FolderWarning = tr("无法创建输出目录:%1.It will create default directory %2!").arg(Q(stored), fallback);
    FUi->edDirectory->setText(fallback);
  }
  if (!FolderCouldBeMade(ExtractFilePath(planned)) && !batch.FolderMissingTold) {
    batch.FolderMissingTold = true;
    batch.FolderWarning = tr("无法创建输出目录:%1。请用“浏览”选择其他输出目录。").arg(Q(ExtractFilePath(planned)));
  }
  return planned;
}

std::string TfrmMain::CurrentSuffix() const {
  return OutputSuffix(ProfileFileExt(LoadProfileDocument(GlobalObject()), FUi->cbOutputFormat->currentIndex()));
}

void TfrmMain::RefreshTargets() {
  // While a batch runs its own claims and outputs would rename every row; it refreshes at its end.
  if (FBatch && FBatch->Running()) return;
  TTargetPlan plan = PlanTargets(FModel->List(), StoredOutputFolder(GlobalObject().SettingsFile()), CurrentSuffix());
  FCheckedTargets = std::move(plan.Checked);
  FModel->SetOutputFiles(plan.Names);
}

void TfrmMain::FinishAdding(const std::shared_ptr<TAddBatch> &job) {
  std::erase(FAdds, job);
  TAddBatch &batch = *job;
  if (batch.Cancelled) {
    emit SourcesAdded();
    return;
  }
  // Told after the rows are in, one box for the whole pick or drop.
  if (!batch.FolderWarning.isEmpty()) Message(QMessageBox::Warning, tr("警告"), batch.FolderWarning);
  QStringList told;
  if (!batch.Missing.isEmpty()) told << tr("以下文件不存在:") + "\n" + batch.Missing.join('\n');
  if (!batch.NotRegular.isEmpty())
    told << tr("以下不是普通文件(例如命名管道或设备)，未添加到列表:") + "\n" + batch.NotRegular.join('\n');
  if (!batch.Refused.isEmpty()) told << tr("以下地址不是本机上的文件，未添加到列表:") + "\n" + batch.Refused.join('\n');
  if (!batch.Failures.isEmpty())
    told << tr("以下文件无法作为媒体文件打开，未添加到列表:") + "\n" + batch.Failures.join('\n');
  if (batch.SkippedInFolders > 0)
    told << tr("文件夹中有 %n 个文件不是可以打开的媒体文件，已跳过。", nullptr, batch.SkippedInFolders);
  if (!told.isEmpty()) Message(QMessageBox::Warning, AppTitle(), told.join("\n\n"));
  emit SourcesAdded();
}

void TfrmMain::RemoveSelected() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The preview does not go on playing a file that is no longer in the list.
  if (FModel->List().Row(row).Record.SourceFile == FPreview->PlayingFile()) FPreview->StopPreview();
  const int next = FModel->RemoveRow(row);
  if (next >= 0) SelectRow(next);
  if (FModel->List().Empty()) FPreview->StopPreview();
  FUi->lvFiles->viewport()->update();
}

void TfrmMain::AskThenClearList() {
  // A long list is work the user put in: one click on the wrong button does not take it all.
  if (FModel->List().Count() > ClearWithoutAsking &&
      !ui::Ask(this, AppTitle(), tr("要从列表中移除全部 %1 个文件吗？").arg(FModel->List().Count())))
    return;
  ClearList();
}

void TfrmMain::ClearList() {
  // Files of an add still on their way belong to the list that is cleared.
  CancelAdds();
  if (FModel->List().Empty()) return;
  FModel->Clear();
  FPreview->StopPreview();
}

void TfrmMain::CheckAll() {
  FModel->CheckAll();
}

void TfrmMain::UncheckAll() {
  FModel->UncheckAll();
}

void TfrmMain::ReverseCheck() {
  FModel->ReverseCheck();
}

void TfrmMain::CheckCurrent() {
  FModel->SetChecked(SelectedRow(), true);
}

void TfrmMain::UncheckCurrent() {
  FModel->SetChecked(SelectedRow(), false);
}

void TfrmMain::UpdateEditMenu() {
  const bool hasRows = !FModel->List().Empty();
  // The crop and trim dialogs work on the selected row.
  const bool rowSelected = hasRows && SelectedRow() >= 0;
  FUi->actWatermark->setVisible(false);
  FUi->actCrop->setEnabled(rowSelected);
  FUi->actTrim->setEnabled(rowSelected);
  for (QAction *check : {FUi->actCheckAll, FUi->actUncheckAll, FUi->actReverseCheck, FUi->actCheck, FUi->actUncheck})
    check->setEnabled(hasRows);
}

void TfrmMain::ShowListMenu(const QPoint &globalPosition) {
  const bool rowSelected = !FModel->List().Empty() && SelectedRow() >= 0;
  FListWatermark->setVisible(false);
  for (QAction *action : {FListCrop, FListTrim, FListWatermark, FListInfo, FListRemove, FListClear, FListStart,
                          FUi->actCheck, FUi->actUncheck})
    action->setEnabled(rowSelected);
  FListAdd->setEnabled(true);
  FListMenu->popup(globalPosition);
}

void TfrmMain::UpdateStyleMenu() {
  const int stored = TIniFile(GlobalObject().SettingsFile())
                         .ReadInteger(settings::Section, settings::SkinIndex, settings::SkinIndexDefault);
  for (int theme = 1; theme <= ThemeCount; ++theme) ThemeAction(theme)->setChecked(theme - 1 == stored);
}

void TfrmMain::ChooseTheme(int theme) {
  QAction *item = ThemeAction(theme);
  if (!item) return;
  // A click on the ticked item has just unticked it: it stays ticked and nothing else happens.
  if (!item->isChecked()) {
    item->setChecked(true);
    return;
  }
  hide();
  FTheme = theme;
  ApplyTheme(this, FTheme);
  for (int other = 1; other <= ThemeCount; ++other) ThemeAction(other)->setChecked(other == theme);
  show();
  TIniFile(GlobalObject().SettingsFile()).WriteInteger(settings::Section, settings::SkinIndex, theme - 1);
}

void TfrmMain::Browse() {
  if (!FDirectory) FDirectory = new TfmDirectory(this, this);
  FDirectory->SetStartFolder(FUi->edDirectory->text());
  FDirectory->exec();
  const QString chosen = FDirectory->ChosenFolder();
  if (chosen.isEmpty() || chosen == FUi->edDirectory->text()) return;
  TIniFile(GlobalObject().SettingsFile()).WriteString(settings::Section, settings::OutPutDir, chosen.toStdString());
  FUi->edDirectory->setText(chosen);
  RefreshTargets();
}

void TfrmMain::OpenOutputFolder() {
  const QString folder = FUi->edDirectory->text();
  if (folder.size() <= 2) return;
  if (!QFileInfo(folder).isDir()) {
    Message(QMessageBox::Information, AppTitle(), tr("输出目录还不存在:%1").arg(folder));
    return;
  }
  OpenAddress(QUrl::fromLocalFile(folder));
}

void TfrmMain::OpenAddress(const QUrl &address) {
  // Without a file manager or a browser the desktop opens nothing: the user hears why.
  if (!ui::OpenUrl(address))
    Message(QMessageBox::Warning, AppTitle(),
            tr("无法打开 %1:没有可以打开它的程序。")
                .arg(address.isLocalFile() ? address.toLocalFile() : address.toString()));
}

void TfrmMain::ShowAbout() {
  if (!FAbout) FAbout = new TfrmAbout(this, this);
  FAbout->exec();
}

void TfrmMain::ShowPreferences() {
  if (!FPreference) FPreference = new TfrmPreference(this, this);
  FPreference->exec();
}

const TlvFilesRecord *TfrmMain::SelectedRecord() const {
  const int row = SelectedRow();
  return FModel->List().ValidIndex(row) ? &FModel->List().Row(row).Record : nullptr;
}

void TfrmMain::ShowFileInfo() {
  const TlvFilesRecord *record = SelectedRecord();
  if (!record) return;
  if (!FFileInfo) FFileInfo = new TfrmFileInfo(this, this);
  FFileInfo->SetSourceFile(record->SourceFile);
  FFileInfo->exec();
}

void TfrmMain::ShowSettings() {
  if (!FSettings) FSettings = new TfrmSettings(this, this);
  QComboBox *profiles = FUi->cbOutputFormat;
  QStringList titles;
  for (int item = 0; item < profiles->count(); ++item) titles << profiles->itemText(item);
  FSettings->SetProfiles(titles, profiles->maxVisibleItems(), profiles->currentIndex());
  const int result = FSettings->exec();
  // A profile imported in the dialog joins the box.
  if (FSettings->ProfilesAdded()) FillProfileBox();
  if (result != QDialog::Accepted || FSettings->SavedProfile() < 0) return;
  // The dialog has stored the index already; the box only follows it.
  const QSignalBlocker quiet(profiles);
  profiles->setCurrentIndex(FSettings->SavedProfile());
}

// The crop and trim dialogs edit a copy of the selected row's record and are shown with open():
// rows keep arriving and the user may go on with the list while they are up, so they hold no
// address into it. When one closes its copy goes back to the row by id, unless the row is gone.
void TfrmMain::ShowCrop() {
  const int row = SelectedRow();
  if (!FModel->List().ValidIndex(row)) return;
  FPreview->StopPreview();
  if (!FCrop) {
    FCrop = new TfrmCrop(this, this);
    connect(FCrop, &QDialog::finished, this, [this](int result) {
      if (result == QDialog::Accepted && FCrop->Record()) FModel->WriteRecord(FCropRow, *FCrop->Record());
      FCrop->SetRecord(std::nullopt);
    });
  }
  if (FCrop->isVisible()) return;
  FCropRow = FModel->RowId(row);
  FCrop->SetRecord(FModel->List().Row(row).Record);
  FCrop->open();
}

void TfrmMain::ShowTrim() {
  const int row = SelectedRow();
  if (!FModel->List().ValidIndex(row)) return;
  // One playback at a time: the dialog plays the file with its own player.
  FPreview->StopPreview();
  if (!FTrim) {
    FTrim = new TfrmTrim(this, this, FDispatcher);
    connect(FTrim, &QDialog::finished, this, [this](int) {
      // Also after a cancel: Reset cleared the copy's trim at once.
      if (FTrim->Record()) FModel->WriteRecord(FTrimRow, *FTrim->Record());
      FTrim->SetRecord(std::nullopt);
    });
  }
  if (FTrim->isVisible()) return;
  FTrimRow = FModel->RowId(row);
  FTrim->SetRecord(FModel->List().Row(row).Record);
  FTrim->open();
}

void TfrmMain::ShowWaterMark() {
  const TlvFilesRecord *record = SelectedRecord();
  if (!record) return;
  if (!FWaterMark) FWaterMark = new TfrmWaterMark(this, this);
  FWaterMark->SetSourceFile(record->SourceFile);
  FWaterMark->exec();
}

}  // namespace marvo
