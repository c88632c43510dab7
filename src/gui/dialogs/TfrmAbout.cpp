/*
 * Fills a fixed-size box with the program's name, version, link and icon when it is shown: the
 * texts are read from the global object in showEvent, not in the constructor. A click on the link
 * label passes its text to the UI seam that opens URLs.
 */
#include "gui/dialogs/TfrmAbout.h"

#include <QApplication>
#include <QShowEvent>
#include <QUrl>

#include "app/AboutContent.h"
#include "app/GlobalUnit.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/LinkLabel.h"
#include "ui_TfrmAbout.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 296;
constexpr int ClientHeight = 142;

}  // namespace

TfrmAbout::TfrmAbout(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmAbout>()) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  connect(FUi->lblLink, &TLinkLabel::clicked, this, [this] { OpenLink(); });
  connect(FUi->btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmAbout::~TfrmAbout() = default;

QString TfrmAbout::NameVersionText() const {
  return FUi->lblAppNameVer->text();
}

QString TfrmAbout::LicenceText() const {
  return FUi->lblLicence->text();
}

TLinkLabel *TfrmAbout::Link() const {
  return FUi->lblLink;
}

QWidget *TfrmAbout::OkButton() const {
  return FUi->btnOk;
}

void TfrmAbout::showEvent(QShowEvent *event) {
  // A spontaneous show comes from the window system, as when a minimised window is restored; the
  // texts are already in place then.
  if (!event->spontaneous()) {
    const TAboutContent content = AboutContent(GlobalObject());
    FUi->lblAppNameVer->setText(QString::fromStdString(content.NameVersion));
    FUi->lblLink->setText(QString::fromStdString(content.Link));
    // Without a link the label is hidden, so OpenLink cannot be clicked with an empty address.
    FUi->lblLink->setVisible(!content.Link.empty());
    FUi->imgIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    setWindowTitle(tr("About"));
  }
  TThemedDialog::showEvent(event);
}

void TfrmAbout::OpenLink() {
  ui::OpenUrl(QUrl(FUi->lblLink->text()));
}

}  // namespace marvo
