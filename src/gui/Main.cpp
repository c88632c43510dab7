// Marvo Video Converter: the splash, then the main window with the files of the command line in
// its list; when the session already has the window, the files go to it instead.
// "--screenshots DIR FILE..." writes pictures of the windows instead (see scripts/screenshots.sh).

#include <QFont>
#include <QIcon>
#include <QStringList>

#include "common/Paths.h"
#include "gui/MarvoApplication.h"
#include "gui/OneWindow.h"
#include "gui/QtDispatcher.h"
#include "gui/ScreenshotTour.h"
#include "gui/TerminationSignals.h"
#include "gui/TfrmMain.h"
#include "gui/Translations.h"
#include "gui/dialogs/TfrmCover.h"
#include "previewer/QtPreviewer.h"

int main(int argc, char **argv) {
  using namespace marvo;
  TMarvoApplication application(argc, argv);
  // The desktop entry is named after the application's id: Wayland compositors match the window
  // to it by this name.
  QGuiApplication::setDesktopFileName(OneWindowService);
  QFont font = QApplication::font();
  font.setFamilies({"Noto Sans CJK SC", "WenQuanYi Zen Hei", font.family()});
  QApplication::setFont(font);
  const QString dataFolder = QString::fromStdString(DataFolder());
  QApplication::setWindowIcon(QIcon::fromTheme("marvovideoconverter", QIcon(dataFolder + "marvovideoconverter.png")));
  InstallTranslation(QLocale::system());

  TQtDispatcher dispatcher;
  InstallQtPreviewer();
  QuitOnTerminationSignals();

  QStringList arguments = QApplication::arguments().mid(1);
  if (arguments.size() >= 2 && arguments.first() == "--screenshots")
    return RunScreenshotTour(dispatcher, arguments.at(1), arguments.mid(2));
  TOneWindow oneWindow;
  if (oneWindow.HandedToRunningWindow(arguments)) return 0;

  TfrmCover cover(dataFolder);
  cover.show();
  cover.repaint();
  // Paints the cover once before the main window is built: it returns at once and waits for nothing.
  QApplication::processEvents();

  TfrmMain window(dispatcher);
  cover.SetMainWindow(&window);
  window.show();
  if (!arguments.isEmpty()) window.AddSources(arguments, true);
  oneWindow.SetReceiver(&window, [&window](const QStringList &files) { return window.TakeHandedFiles(files); });
  WindDownOnTerminationSignals([&window](int status) { window.EndOnSignal(status); });
  const int status = QApplication::exec();
  // The loop has ended: nothing the window is told from here on may reach it.
  WindDownOnTerminationSignals({});
  return status;
}
