#include "gui/ScreenshotTour.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <algorithm>

#include "app/ProfileCatalogue.h"
#include "app/Snapshots.h"
#include "common/Paths.h"
#include "gui/BatchController.h"
#include "gui/FileListView.h"
#include "gui/PreviewPane.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/TfrmAbout.h"
#include "gui/dialogs/TfrmCover.h"
#include "gui/dialogs/TfrmCrop.h"
#include "gui/dialogs/TfrmFileInfo.h"
#include "gui/dialogs/TfrmPreference.h"
#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/TfrmSettings.h"
#include "gui/dialogs/TfrmTrim.h"
#include "gui/dialogs/TfrmWaterMark.h"
#include "gui/dialogs/ThemedDialog.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/PlayerPanel.h"
#include "gui/widgets/TrackBar.h"
#include "player/FFPlayer.h"

namespace marvo {

namespace {

// Lets the window system draw what was just shown.
void Settle(int ms = 300) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

// Until a player's first pictures are in its panel (or a few seconds passed), and a moment more.
void SettleUntilShown(const TPlayerPanel *panel) {
  QElapsedTimer timer;
  timer.start();
  while (!panel->Frame() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  Settle(1500);
}

bool Save(QWidget *window, const QString &file) {
  Settle();
  QScreen *screen = window->screen();
  const QPixmap picture = screen ? screen->grabWindow(window->winId()) : window->grab();
  const bool saved = picture.save(file);
  QTextStream(stdout) << (saved ? "wrote " : "could not write ") << file << Qt::endl;
  return saved;
}

bool SaveDialog(QDialog &dialog, const QString &file) {
  dialog.show();
  const bool saved = Save(&dialog, file);
  dialog.hide();
  return saved;
}

// The main window maximised on its screen. Without a window manager (a bare X server) nobody acts
// on the request, so the window is given the screen's area itself.
bool SaveMaximised(TfrmMain &window, const QString &file) {
  const QRect before = window.geometry();
  window.showMaximized();
  Settle();
  QScreen *screen = window.screen();
  if (screen && window.geometry() != screen->availableGeometry()) window.setGeometry(screen->availableGeometry());
  const bool saved = Save(&window, file);
  window.showNormal();
  window.setGeometry(before);
  Settle();
  return saved;
}

// The dialogs of the first row (a video clip) and the settings dialogs.
bool SaveDialogs(TfrmMain &window, TMainThreadDispatcher &dispatcher, const QString &folder, const QString &language) {
  const auto name = [&](const char *dialog) { return QString("%1/%2-%3.png").arg(folder, dialog, language); };
  bool ok = true;
  TfrmPreference preference(&window, &window);
  ok = SaveDialog(preference, name("preference")) && ok;
  TfrmSettings settings(&window, &window);
  TCatalogueBox catalogue;
  FillCatalogue(catalogue);
  QStringList titles;
  for (const std::string &title : catalogue.Items) titles << QString::fromStdString(title);
  settings.SetProfiles(titles, catalogue.DropDownCount, 1);
  ok = SaveDialog(settings, name("settings")) && ok;
  if (window.Model().rowCount() == 0) return ok;
  TlvFilesRecord record = window.Model().Record(0);
  record.CropTop = record.CropBottom = 40;
  record.CropLeft = 64;
  TfrmCrop crop(&window, &window);
  crop.SetRecord(record);
  ok = SaveDialog(crop, name("crop")) && ok;
  TfrmFileInfo info(&window, &window);
  info.SetSourceFile(record.SourceFile);
  ok = SaveDialog(info, name("fileinfo")) && ok;
  // The other rows' facts too: several sound tracks and subtitles, an HDR picture, a song.
  for (int row = 1; row < window.Model().rowCount(); ++row) {
    info.SetSourceFile(window.Model().Record(row).SourceFile);
    ok = SaveDialog(info, QString("%1/fileinfo-%2-row%3.png").arg(folder, language).arg(row)) && ok;
  }
  TfrmWaterMark waterMark(&window, &window);
  waterMark.SetSourceFile(record.SourceFile);
  ok = SaveDialog(waterMark, name("watermark")) && ok;
  record.StartTime = 2000;
  record.TrimLength = 7000;
  TfrmTrim trim(&window, &window, dispatcher);
  trim.SetRecord(record);
  trim.show();
  SettleUntilShown(trim.PreviewPanel());
  ok = Save(&trim, name("trim")) && ok;
  // Played to its end: the handle at the right, Play ready to start the part again.
  const int64_t durationUs = trim.TrackBar()->DurationUs();
  if (durationUs > 1000000) trim.FFPlayer().Seek(durationUs - 1000000);
  QElapsedTimer waited;
  waited.start();
  while (!trim.Ended() && waited.elapsed() < 15000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ok = Save(&trim, name("trim-end")) && ok;
  trim.hide();
  return ok;
}

// An open drop-down with its fourth entry highlighted, as the keyboard leaves it.
bool SavePopup(QComboBox *box, const QString &file) {
  box->showPopup();
  QAbstractItemView *view = box->view();
  const QModelIndex entry = view->model()->index(std::min(3, box->count() - 1), 0);
  view->setCurrentIndex(entry);
  const bool saved = Save(view->window(), file);
  box->hidePopup();
  return saved;
}

// The open format list of the main window and a box of the profile settings, in every theme.
bool SavePopups(TfrmMain &window, const QString &folder, const QString &language) {
  bool ok = true;
  TfrmSettings settings(&window, &window);
  TCatalogueBox catalogue;
  FillCatalogue(catalogue);
  QStringList titles;
  for (const std::string &title : catalogue.Items) titles << QString::fromStdString(title);
  settings.SetProfiles(titles, catalogue.DropDownCount, 1);
  for (int theme = 1; theme <= 7; ++theme) {
    window.ThemeAction(theme)->setChecked(theme != window.CurrentTheme());
    window.ChooseTheme(theme);
    auto *formats = window.findChild<QComboBox *>("cbOutputFormat");
    if (formats)
      ok = SavePopup(formats, QString("%1/popup-format-%2-theme%3.png").arg(folder, language).arg(theme)) && ok;
    settings.show();
    Settle();
    // The first box with choices to move through, past the profile list itself.
    QComboBox *box = nullptr;
    for (QComboBox *candidate : settings.findChildren<QComboBox *>())
      if (candidate->isVisible() && candidate->count() > 1 && candidate->count() < 42) {
        box = candidate;
        break;
      }
    if (box) ok = SavePopup(box, QString("%1/popup-settings-%2-theme%3.png").arg(folder, language).arg(theme)) && ok;
    settings.hide();
  }
  window.ChooseTheme(1);
  return ok;
}

// The Add dialog's list of file types, open: Qt's own dialog stands in for the desktop's, whose
// pictures cannot be taken here. The filters are the ones the Add command passes.
bool SaveTypeList(TfrmMain &window, const QString &file) {
  QStringList filters;
  ui::SetOpenFilesHook([&filters](QWidget *, const QStringList &given) {
    filters = given;
    return QStringList();
  });
  window.AddFiles();
  ui::SetOpenFilesHook({});
  QFileDialog dialog(&window);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(filters);
  dialog.setDirectory(QDir::homePath());
  ApplyTheme(&dialog, window.CurrentTheme());
  dialog.show();
  Settle();
  bool saved = false;
  if (auto *types = dialog.findChild<QComboBox *>("fileTypeCombo")) saved = SavePopup(types, file);
  dialog.hide();
  return saved;
}

// The main window at 1400 pixels wide, not maximised, with the result words in the last column.
bool SaveWide(TfrmMain &window, const QString &file) {
  const QRect before = window.geometry();
  window.showNormal();
  // Where all of it is on the screen: a picture of the screen holds only what lies on it.
  const QRect screen = window.screen() ? window.screen()->availableGeometry() : QRect();
  window.setGeometry(screen.x(), before.y(), 1400, before.height());
  const char *words[] = {"完成", "已取消", "未转换"};
  for (int row = 0; row < window.Model().rowCount(); ++row)
    window.Model().SetProgress(window.Model().List().Row(row).Id,
                               QCoreApplication::translate("marvo::TBatchController", words[row % 3]).toStdString());
  // The X server takes a moment to give the window its new size and paint it there.
  Settle(1000);
  const bool saved = Save(&window, file);
  for (int row = 0; row < window.Model().rowCount(); ++row)
    window.Model().SetProgress(window.Model().List().Row(row).Id, std::string());
  window.setGeometry(before);
  Settle();
  return saved;
}

// The progress window during a conversion of the second row (the longest film), once its picture
// and figures are in; the batch is cancelled afterwards.
bool SaveProgress(TfrmMain &window, const QString &file) {
  const int film = window.Model().rowCount() > 1 ? 1 : 0;
  for (int row = 0; row < window.Model().rowCount(); ++row) window.Model().SetChecked(row, row == film);
  window.Batch().StartBatch();
  TfrmProgress *progress = window.Batch().ProgressWindow();
  if (!progress) return false;
  QElapsedTimer wait;
  wait.start();
  TBitmap frame;
  const auto ready = [&] {
    const QLabel *time = progress->findChild<QLabel *>("lblTime");
    return window.Batch().Frames().Latest(frame) && time && !time->text().isEmpty();
  };
  // The batch is paused the moment its picture and figures are in, so that it cannot end before
  // the picture is taken however fast the machine converts; the pause also keeps the figures still.
  while (window.Batch().Running() && !ready() && wait.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!window.Batch().Running() || !ready()) {
    QTextStream(stdout) << "the batch showed no picture before " << file << " could be taken" << Qt::endl;
    return false;
  }
  if (auto *pause = progress->findChild<QPushButton *>("btnPause")) pause->click();
  // A snapshot, so that the picture shows where it went (into the tour's own home folder).
  progress->TakeSnapshot();
  // Reports already on their way come in; then the figures stand still.
  Settle(500);
  const bool saved = Save(progress, file);
  progress->reject();
  while (window.Batch().Running() && wait.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  window.CheckAll();
  return saved;
}

}  // namespace

int RunScreenshotTour(TMainThreadDispatcher &dispatcher, const QString &folder, const QStringList &sources) {
  QDir().mkpath(folder);
  bool ok = true;
  for (const QString &language : {QString("zh_CN"), QString("en_US")}) {
    InstallTranslation(QLocale(language));
    TfrmMain window(dispatcher);
    window.show();
    window.AddSources(sources, false);
    QElapsedTimer wait;
    wait.start();
    while (window.PendingFiles() > 0 && wait.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.SelectRow(0);
    window.FileList()->setFocus();
    for (int theme = 1; theme <= 7; ++theme) {
      window.ThemeAction(theme)->setChecked(theme != window.CurrentTheme());
      window.ChooseTheme(theme);
      ok = Save(&window, QString("%1/main-%2-theme%3.png").arg(folder, language).arg(theme)) && ok;
    }
    ok = SavePopups(window, folder, language) && ok;
    ok = SaveMaximised(window, QString("%1/main-%2-maximised.png").arg(folder, language)) && ok;
    ok = SaveWide(window, QString("%1/main-%2-1400.png").arg(folder, language)) && ok;
    ok = SaveTypeList(window, QString("%1/add-types-%2.png").arg(folder, language)) && ok;
    window.Preview()->PlayPreview();
    SettleUntilShown(window.Preview()->Panel());
    ok = Save(&window, QString("%1/main-%2-playing.png").arg(folder, language)) && ok;
    window.Preview()->StopPreview();
    TfmDirectory chooser(&window, &window);
    chooser.SetStartFolder(QDir::homePath());
    chooser.show();
    ok = Save(&chooser, QString("%1/chooser-%2.png").arg(folder, language)) && ok;
    chooser.hide();
    TfrmAbout about(&window, &window);
    about.show();
    ok = Save(&about, QString("%1/about-%2.png").arg(folder, language)) && ok;
    about.hide();
    ok = SaveDialogs(window, dispatcher, folder, language) && ok;
    if (window.Model().rowCount() > 0)
      ok = SaveProgress(window, QString("%1/progress-%2.png").arg(folder, language)) && ok;
  }
  TfrmCover cover(QString::fromStdString(DataFolder()));
  cover.show();
  ok = Save(&cover, folder + "/splash.png") && ok;
  return ok ? 0 : 1;
}

}  // namespace marvo
