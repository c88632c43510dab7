// Times a batch converted from the real main window: from Start until the batch has ended, with
// the progress window showing the running picture and figures as it does for a user.
// Usage: batch_bench PROFILE OUTPUT_FOLDER FILE...; prints the seconds. Settings come from
// MARVO_CONFIG_DIR (the script gives a fresh folder).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SettingsKeys.h"
#include "gui/BatchController.h"
#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/TfrmMain.h"
#include "gui/dialogs/UiSeams.h"

int main(int argc, char **argv) {
  using namespace marvo;
  TMarvoApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 4) {
    QTextStream(stderr) << "usage: batch_bench PROFILE OUTPUT_FOLDER FILE...\n";
    return 2;
  }
  TIniFile settings(GlobalObject().SettingsFile());
  settings.WriteInteger(settings::Section, settings::OutPutFormat, arguments.at(1).toInt());
  settings.WriteString(settings::Section, settings::OutPutDir, arguments.at(2).toStdString());
  // The folder is not opened at the end: no file manager starts during a measurement.
  ui::SetOpenUrlHook([](const QUrl &) { return true; });

  TQtDispatcher dispatcher;
  TfrmMain window(dispatcher);
  window.show();
  QApplication::processEvents();
  QEventLoop added;
  QObject::connect(&window, &TfrmMain::SourcesAdded, &added, &QEventLoop::quit);
  window.AddSources(arguments.mid(3), false);
  if (window.PendingFiles() > 0) added.exec();

  QEventLoop ended;
  QObject::connect(&window.Batch(), &TBatchController::BatchEnded, &ended, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  window.Batch().StartBatch();
  if (window.Batch().Running()) ended.exec();
  QTextStream(stdout) << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << "\n";
  return 0;
}
