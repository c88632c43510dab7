// Marvo Video Converter: the splash, then the main window with the files of the command line in
// its list. "--screenshots DIR FILE..." writes pictures of the windows instead (see
// scripts/screenshots.sh).

#include <QFont>
#include <QIcon>
#include <QStringList>

#include "app/gui/MarvoApplication.h"
#include "app/gui/QtDispatcher.h"
#include "app/gui/ScreenshotTour.h"
#include "app/gui/TerminationSignals.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/Translations.h"
#include "common/Paths.h"
#include "dialogs/TfrmCover.h"
#include "previewer/QtPreviewer.h"

int main(int argc, char **argv) {
  using namespace marvo;
  TMarvoApplication application(argc, argv);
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

  TfrmCover cover(dataFolder);
  cover.show();
  cover.repaint();
  QApplication::processEvents();

  TfrmMain window(dispatcher);
  cover.SetMainWindow(&window);
  window.show();
  if (!arguments.isEmpty()) window.AddSources(arguments, true);
  return QApplication::exec();
}
