#include "gui/dialogs/TfrmManual.h"

#include <QFileInfo>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace marvo {

namespace {

constexpr int ClientWidth = 760;
constexpr int ClientHeight = 600;

}  // namespace

TfrmManual::TfrmManual(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FNotice(new QLabel(this)), FBrowser(new QTextBrowser(this)) {
  setObjectName("frmManual");
  setWindowTitle(tr("使用手册"));
  // A manual is read beside the window it explains, not instead of it.
  setModal(false);
  setSizeGripEnabled(true);
  FNotice->setObjectName("lblNotice");
  FNotice->setWordWrap(true);
  FNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FBrowser->setObjectName("txtManual");
  // Links to the web go to the desktop's browser; links within the manual stay here.
  FBrowser->setOpenExternalLinks(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(FNotice);
  layout->addWidget(FBrowser, 1);
  resize(ClientWidth, ClientHeight);
}

void TfrmManual::ShowManual(const QString &file, const QString &notice) {
  FNotice->setText(notice);
  FNotice->setVisible(!notice.isEmpty());
  // Pictures are named relative to the manual's folder.
  FBrowser->setSearchPaths({QFileInfo(file).absolutePath()});
  FBrowser->setSource(QUrl::fromLocalFile(file), QTextDocument::MarkdownResource);
  show();
  raise();
  activateWindow();
}

QString TfrmManual::Notice() const {
  return FNotice->isVisibleTo(this) ? FNotice->text() : QString();
}

}  // namespace marvo
