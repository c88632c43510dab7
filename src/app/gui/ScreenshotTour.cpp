/*
 * Drives the real windows through a fixed round and saves a picture of each, once per language,
 * with the splash at the end. RunScreenshotTour processes events itself, through Settle and the
 * wait for pending files, since it returns only when the round is over. A picture that fails does
 * not stop the round, but it turns the exit status to 1.
 */
#include "app/gui/ScreenshotTour.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTextStream>
#include <QThread>

#include "app/gui/FileListView.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/Translations.h"
#include "common/Paths.h"
#include "dialogs/TfmDirectory.h"
#include "dialogs/TfrmAbout.h"
#include "dialogs/TfrmCover.h"

namespace marvo {

namespace {

// Lets the window system draw what was just shown.
void Settle(int ms = 300) {
  // Sleeping between the rounds keeps the loop from using a whole core while events still get
  // handled.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

bool Save(QWidget *window, const QString &file) {
  Settle();
  QScreen *screen = window->screen();
  // Grabbing from the screen takes what is really displayed; without a screen the widget is
  // rendered into the picture instead.
  const QPixmap picture = screen ? screen->grabWindow(window->winId()) : window->grab();
  const bool saved = picture.save(file);
  QTextStream(stdout) << (saved ? "wrote " : "could not write ") << file << Qt::endl;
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
    // Waiting ends after 30 seconds, so a source that stays pending cannot hang the tour.
    QElapsedTimer wait;
    wait.start();
    while (window.PendingFiles() > 0 && wait.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.SelectRow(0);
    window.FileList()->setFocus();
    for (int theme = 1; theme <= 7; ++theme) {
      window.ThemeAction(theme)->setChecked(theme != window.CurrentTheme());
      window.ChooseTheme(theme);
      // Save stands left of the && so that it still runs after an earlier picture failed.
      ok = Save(&window, QString("%1/main-%2-theme%3.png").arg(folder, language).arg(theme)) && ok;
    }
    TfmDirectory chooser(&window, &window);
    chooser.SetStartFolder(QDir::homePath());
    chooser.show();
    ok = Save(&chooser, QString("%1/chooser-%2.png").arg(folder, language)) && ok;
    chooser.hide();
    TfrmAbout about(&window, &window);
    about.show();
    ok = Save(&about, QString("%1/about-%2.png").arg(folder, language)) && ok;
    about.hide();
  }
  TfrmCover cover(QString::fromStdString(DataFolder()));
  cover.show();
  ok = Save(&cover, folder + "/splash.png") && ok;
  return ok ? 0 : 1;
}

}  // namespace marvo
