#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SourceFileRecord.h"
#include "engine/FFmpegVCL.h"
#include "gui/dialogs/ThemedDialog.h"

class QAction;
class QMenu;
class QUrl;

namespace Ui {
class TfrmMain;
}

namespace marvo {

class TBatchController;
class TDurationReader;
class TFileListView;
class TSourceListModel;
class TfmDirectory;
class TfrmAbout;
class TfrmPreference;
class TfrmFileInfo;
class TfrmSettings;
class TfrmCrop;
class TfrmTrim;
class TfrmWaterMark;
class TfrmManual;
class TfrmWatchFolder;
class TPreviewPane;
class TWatchFolderJob;
struct TDurationResult;

// The main window: the source list, the output profile and folder, the menus, the colour themes
// and the application error box. It owns the conversion component CCAVC.
class TfrmMain : public QMainWindow, public TThemeSource {
  Q_OBJECT

 public:
  // `dispatcher` is the main-thread dispatcher of the run; it must outlive the window.
  explicit TfrmMain(TMainThreadDispatcher &dispatcher);
  ~TfrmMain() override;

  int CurrentTheme() const override { return FTheme; }

  // The list commands of the buttons and menus.
  void AddFiles();
  // Adds files as the open dialog does (folders skipped); with `expandFolders` a folder adds the
  // files in it that the filter list accepts, as a drop does. Durations are read off the GUI
  // thread; each row appears when its file is known, in the given order.
  void AddSources(const QStringList &paths, bool expandFolders);
  void RemoveSelected();
  void ClearList();
  // The Clear command: asks first when the list is long.
  void AskThenClearList();
  void CheckAll();
  void UncheckAll();
  void ReverseCheck();
  void CheckCurrent();
  void UncheckCurrent();

  void Browse();
  void OpenOutputFolder();
  void ShowAbout();
  void ShowPreferences();
  void ShowSettings();
  // The dialogs about the selected row; nothing happens without one.
  void ShowFileInfo();
  void ShowCrop();
  void ShowTrim();
  void ShowWaterMark();
  // The Style menu's item `theme` (1..7) was clicked.
  void ChooseTheme(int theme);

  TSourceListModel &Model() const { return *FModel; }
  TFileListView *FileList() const;
  // The selected row, -1 when none.
  int SelectedRow() const;
  void SelectRow(int row);
  // Files given to AddSources whose rows have not been decided yet.
  int PendingFiles() const;
  QMenu *ListMenu() const { return FListMenu; }
  QMenu *HeaderMenu() const { return FHeaderMenu; }
  QAction *ThemeAction(int theme) const;
  TfmDirectory *DirectoryChooser() const { return FDirectory; }
  // The dialogs, made on their first use; nullptr before.
  TfrmPreference *PreferenceDialog() const { return FPreference; }
  TfrmFileInfo *FileInfoDialog() const { return FFileInfo; }
  TfrmSettings *SettingsDialog() const { return FSettings; }
  TfrmCrop *CropDialog() const { return FCrop; }
  TfrmTrim *TrimDialog() const { return FTrim; }
  TPreviewPane *Preview() const { return FPreview; }
  TfrmWaterMark *WaterMarkDialog() const { return FWaterMark; }
  TfrmManual *ManualWindow() const { return FManual; }

  // Tools > Watch folder: the dialog, then a watch until StopWatch (MainWindowWatch.cpp).
  void ShowWatchFolder();
  void StopWatch();
  TfrmWatchFolder *WatchDialog() const;
  // The running watch, nullptr when none runs.
  TWatchFolderJob *WatchJob() const;
  // How long an arriving file must keep its size and time before it is converted.
  void SetWatchSettleMs(int ms);

  // A termination signal: the window closes without asking (a batch running is stopped first) and
  // the program then leaves its event loop with `status`.
  void EndOnSignal(int status);
  // Files handed over by a later start of the program (none: it only wants the window), added as a
  // drop adds them, also during a batch. False once the window is closing (also while a batch its
  // close stopped is ending): they would be lost with it.
  bool TakeHandedFiles(const QStringList &files);

  TFFmpegVCL &CCAVC() { return *FComponent; }
  // The batch run from the Start commands.
  TBatchController &Batch() const { return *FBatch; }

 signals:
  // An AddSources call has decided all of its files (the rows are in, the failures reported).
  void SourcesAdded();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void SessionEnding();
  struct TAddBatch;
  struct TWatchPart;
  void SetUpWatchFolder();
  void StartWatch();
  void WatchEnded();
  // Clear asks first when the list has more rows than this.
  static constexpr int ClearWithoutAsking = 5;

  void SetUpWidgets();
  void SetUpPreview();
  // The window grows from its designed size; the list and the preview share the room (MainWindowShape.cpp).
  void MakeResizable();
  // The place, size, splitter and column widths the user left, from the settings file, and back.
  void RestoreShape();
  void SaveShape();
  void ShowColumnWidths();
  void ColumnResized(int column);
  // The list's spare width goes to the source and target columns (and the folder, when shown); the
  // result column is never narrower than its longest word; the others show the widths the user left.
  void FitColumns();
  int ResultColumnWidth() const;
  // The preview's panel is never taller than the 4:3 of its width (224x168 at the designed size).
  void FitPreviewPanel();
  // The list header's menu: shows or hides the columns other than the source.
  void FillHeaderMenu();
  void ToggleColumn(int column);
  void ConnectCommands();
  void SetUpShortcuts();
  // Opens a folder or a page with the desktop's program for it, or says that none could.
  void OpenAddress(const QUrl &address);
  // The Help menu (HelpMenu.cpp): the installed manual or a help address set in the settings; the
  // web site and support entries only while their addresses are set.
  void SetUpHelpMenu();
  void UpdateHelpMenu();
  void OpenHelp();
  void RunShowSteps();
  void FillProfileBox();
  // The profile and folder boxes as the settings file has them now (after a queue was opened).
  void ShowStoredChoices();
  void ProfileChanged(int index);
  void UpdateListState();
  void UpdateEditMenu();
  void ShowListMenu(const QPoint &globalPosition);
  void UpdateStyleMenu();
  bool LoadMediaLibraries();
  void SourceProbed(TAddBatch &batch, const TDurationResult &result);
  void FinishAdding(const std::shared_ptr<TAddBatch> &batch);
  // Cancels every add still running: its pending files are dropped.
  void CancelAdds();
  // The planned output of a new row; notes in `batch` when the stored folder had to be replaced.
  std::string PlanOutput(TAddBatch &batch, const std::string &sourceFile);
  // Names every row's target as a Start now would (profile, folder, checks and files on disk).
  void RefreshTargets();
  std::string CurrentSuffix() const;
  void Message(int icon, const QString &caption, const QString &text);
  QString AppTitle() const;
  void SetBatchRunning(bool running);
  // The record of the selected row, nullptr when none is selected; for use at once only.
  const TlvFilesRecord *SelectedRecord() const;

  TMainThreadDispatcher &FDispatcher;
  std::unique_ptr<Ui::TfrmMain> FUi;
  std::unique_ptr<TFFmpegVCL> FComponent;
  // Goes before the component it runs.
  std::unique_ptr<TBatchController> FBatch;
  TSourceListModel *FModel = nullptr;
  QMenu *FListMenu = nullptr;
  QMenu *FHeaderMenu = nullptr;
  QAction *FListCrop = nullptr;
  QAction *FListTrim = nullptr;
  QAction *FListWatermark = nullptr;
  QAction *FListInfo = nullptr;
  QAction *FListAdd = nullptr;
  QAction *FListRemove = nullptr;
  QAction *FListClear = nullptr;
  QAction *FListStart = nullptr;
  TfmDirectory *FDirectory = nullptr;
  TfrmAbout *FAbout = nullptr;
  TfrmPreference *FPreference = nullptr;
  TfrmFileInfo *FFileInfo = nullptr;
  TfrmSettings *FSettings = nullptr;
  TfrmCrop *FCrop = nullptr;
  TfrmTrim *FTrim = nullptr;
  // The rows the crop and trim dialogs edit a copy of, by id.
  uint64_t FCropRow = 0;
  uint64_t FTrimRow = 0;
  TPreviewPane *FPreview = nullptr;
  TfrmWaterMark *FWaterMark = nullptr;
  TfrmManual *FManual = nullptr;
  int FTheme = 1;
  bool FProfileFileChecked = false;
  // Set by the session's end and by a signal: the close asks nothing.
  bool FEndingWithoutQuestions = false;
  bool FGoing = false;
  // The status the program ends with after a signal, -1 without one.
  int FExitStatus = -1;
  // A damaged settings file set aside at start-up: where it was kept (empty: none), told at the
  // first show.
  std::string FDamagedSettingsKeptAs;
  bool FColumnsShown = false;
  // The targets of the checked rows, so that a row appended later is named after them.
  std::set<std::string> FCheckedTargets;
  // The list's column widths as the user left them; the defaults until then.
  std::vector<int> FColumnWidths;
  // What each column shows beyond that width while the window is maximised (FitColumns).
  std::vector<int> FColumnExtras;
  bool FFittingColumns = false;
  // Sources on their way through the duration reader, so that a second add skips them.
  std::set<std::string> FPendingSources;
  // The adds still running, oldest first.
  std::vector<std::shared_ptr<TAddBatch>> FAdds;
  // Last, so that it stops delivering before anything its handlers touch goes.
  std::unique_ptr<TDurationReader> FReader;
  // After the reader: a watch running at the end stops first, before the widgets it reports to.
  std::unique_ptr<TWatchPart> FWatch;
};

}  // namespace marvo
