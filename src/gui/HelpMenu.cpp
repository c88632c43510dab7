// The Help menu of the main window.

#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include "app/GlobalUnit.h"
#include "app/HelpLinks.h"
#include "gui/TfrmMain.h"
#include "gui/dialogs/TfrmManual.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmMain.h"

namespace marvo {

namespace {

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

THelpLinks HelpLinks() {
  return ReadHelpLinks(GlobalObject(), ManualFile());
}

}  // namespace

void TfrmMain::SetUpHelpMenu() {
  // The entries follow the settings file each time the menu opens: an address set meanwhile shows
  // its entry without a restart.
  connect(FUi->mnuHelp, &QMenu::aboutToShow, this, &TfrmMain::UpdateHelpMenu);
  connect(FUi->actHelp, &QAction::triggered, this, &TfrmMain::OpenHelp);
  connect(FUi->actWebSite, &QAction::triggered, this, [this] {
    const std::string address = HelpLinks().WebSite;
    if (!address.empty()) OpenAddress(QUrl(Q(address)));
  });
  connect(FUi->actSupport, &QAction::triggered, this, [this] {
    const std::string address = HelpLinks().SupportPage;
    if (!address.empty()) OpenAddress(QUrl(Q(address)));
  });
  UpdateHelpMenu();
}

void TfrmMain::UpdateHelpMenu() {
  const THelpLinks links = HelpLinks();
  FUi->actWebSite->setVisible(!links.WebSite.empty());
  FUi->actSupport->setVisible(!links.SupportPage.empty());
}

void TfrmMain::OpenHelp() {
  const THelpLinks links = HelpLinks();
  if (!links.HelpPage.empty()) return OpenAddress(QUrl(Q(links.HelpPage)));
  if (!links.Manual.empty()) {
    const QString manual = Q(links.Manual);
    if (ui::OpenUrl(QUrl::fromLocalFile(manual))) return;
    // The desktop has no program for it: the manual is shown here, and the user hears why.
    if (!FManual) FManual = new TfrmManual(this, this);
    FManual->ShowManual(manual, tr("没有可以打开 %1 的程序，使用手册显示在这里。").arg(manual));
    return;
  }
  Message(QMessageBox::Warning, AppTitle(), tr("找不到使用手册:%1。").arg(Q(ManualFile())));
}

}  // namespace marvo
