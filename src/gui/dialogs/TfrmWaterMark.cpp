/*
 * Sets up a form of fixed size whose only connected button is Cancel. The path given to
 * SetSourceFile() reaches the label when the dialog is next shown, so it has to be set before
 * that.
 */
#include "gui/dialogs/TfrmWaterMark.h"

#include <QIntValidator>
#include <QShowEvent>

#include "app/FileFacts.h"
#include "ui_TfrmWaterMark.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 456;
constexpr int ClientHeight = 409;
constexpr size_t LongestWholeName = 55;
constexpr size_t KeptNameStart = 50;

}  // namespace

TfrmWaterMark::TfrmWaterMark(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmWaterMark>()) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  // The validators limit typing to whole numbers of at most five digits; each belongs to its edit
  // and is deleted with it.
  for (QLineEdit *position : {FUi->edtPosX, FUi->edtPosY})
    position->setValidator(new QIntValidator(0, 99999, position));
  for (QLineEdit *edit : {FUi->edtAddText, FUi->edtPosX, FUi->edtPosY, FUi->edtAddImage, FUi->edtAddWatermark})
    edit->setBackgroundRole(QPalette::Midlight);
  // OK, Default and the browse buttons have nothing to do until watermarks reach the conversion.
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmWaterMark::~TfrmWaterMark() = default;

void TfrmWaterMark::showEvent(QShowEvent *event) {
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window, and leave the label alone.
  if (!event->spontaneous())
    FUi->lblSourceName->setText(QString::fromStdString(ShortenedPath(FSourceFile, LongestWholeName, KeptNameStart)));
  TThemedDialog::showEvent(event);
}

}  // namespace marvo
