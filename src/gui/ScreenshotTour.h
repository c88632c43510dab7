#pragma once

#include <QString>
#include <QStringList>

namespace marvo {

class TMainThreadDispatcher;

// Writes PNG pictures of the program's windows into `folder`: the main window with `sources` in
// its list in each colour theme and in both languages, the folder chooser, the splash and the
// about box. Used by scripts/screenshots.sh under a virtual X server. Answers the exit status.
int RunScreenshotTour(TMainThreadDispatcher &dispatcher, const QString &folder, const QStringList &sources);

}  // namespace marvo
