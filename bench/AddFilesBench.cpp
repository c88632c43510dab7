// Times adding the files of a folder to the real main window, as a drop does: from the drop until
// the last row is in, and the longest time the window could not answer meanwhile.
// Usage: add_files_bench FOLDER [RUNS]; prints one line per run and the median.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "gui/MarvoApplication.h"
#include "gui/QtDispatcher.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"

int main(int argc, char **argv) {
  using namespace marvo;
  TMarvoApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    QTextStream(stderr) << "usage: add_files_bench FOLDER [RUNS]\n";
    return 2;
  }
  const int runs = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 5;
  TQtDispatcher dispatcher;
  TfrmMain window(dispatcher);
  window.show();
  QApplication::processEvents();
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    window.ClearList();
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(&window, &TfrmMain::SourcesAdded, &loop, &QEventLoop::quit);
    // A 10 ms ticker shows how long the GUI thread was ever kept from its events.
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    window.AddSources({arguments.at(1)}, true);
    if (window.PendingFiles() > 0) loop.exec();
    ticker.stop();
    QObject::disconnect(done);
    seconds.push_back(timer.nsecsElapsed() / 1e9);
    QTextStream(stdout) << "run " << run + 1 << ": " << window.Model().rowCount() << " rows in "
                        << QString::number(seconds.back(), 'f', 3) << " s, longest GUI pause " << longestGap << " ms\n";
  }
  std::sort(seconds.begin(), seconds.end());
  QTextStream(stdout) << "median: " << QString::number(seconds[seconds.size() / 2], 'f', 3) << " s\n";
  return 0;
}
