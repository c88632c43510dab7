#pragma once

// What the window tests share: a settings folder and home folder of their own, and a recorder for
// the message boxes, open dialogs and addresses that the windows would otherwise show or open.

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <vector>

namespace marvo::test {

// The named child of `parent`. A missing one ends the test program with its name: the window's
// layout changed, which no assertion after it could explain.
template <typename T>
T *FindChild(const QObject *parent, const char *name) {
  T *widget = parent->findChild<T *>(name);
  if (!widget) qFatal("no widget %s", name);
  return widget;
}

// Points HOME and MARVO_CONFIG_DIR into a fresh temporary folder. Call before anything reads them
// (before the application object and the global object exist).
void UseScratchHome();
QString ScratchHome();

struct TShownMessage {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Caption;
  QString Text;
};

// Installs the hooks of dialogs/UiSeams.h for its lifetime.
class TUiRecorder {
 public:
  TUiRecorder();
  ~TUiRecorder();
  TUiRecorder(const TUiRecorder &) = delete;
  TUiRecorder &operator=(const TUiRecorder &) = delete;

  std::vector<TShownMessage> Messages;
  std::vector<QUrl> OpenedUrls;
  bool OpenUrlWorks = true;  // false: as on a desktop without a file manager or browser
  // What the next open dialogs answer, one list per dialog; an empty list is a cancel.
  std::vector<QStringList> FilesToPick;
  QStringList LastFilters;
  int OpenDialogs = 0;
};

}  // namespace marvo::test
