#pragma once

#include <QString>

#include "gui/dialogs/ThemedDialog.h"

class QLabel;
class QTextBrowser;

namespace marvo {

// The manual in a window of the program's own, for a desktop that has no program to open it: the
// Markdown file drawn as a document, its pictures beside it, links to the web left to the desktop.
class TfrmManual : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmManual(QWidget *parent, const TThemeSource *themes);

  // Shows `file` (Markdown) under `notice` (why it is shown here; empty for none) and brings the
  // window to the front.
  void ShowManual(const QString &file, const QString &notice);

  QString Notice() const;
  QTextBrowser *Browser() const { return FBrowser; }

 private:
  QLabel *FNotice;
  QTextBrowser *FBrowser;
};

}  // namespace marvo
