#include "gui/dialogs/TfrmWatchFolder.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmWatchFolder.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 420;
constexpr int ClientHeight = 215;

}  // namespace

TfrmWatchFolder::TfrmWatchFolder(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmWatchFolder>()), FThemes(themes) {
  FUi->setupUi(this);
  FitToText();
  connect(FUi->btnOk, &QPushButton::clicked, this, &TfrmWatchFolder::OkClicked);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->btnFolder, &QPushButton::clicked, this, [this] { Browse(FUi->edFolder); });
  connect(FUi->btnDone, &QPushButton::clicked, this, [this] { Browse(FUi->edDone); });
  connect(FUi->ckMoveDone, &QCheckBox::toggled, this, &TfrmWatchFolder::UpdateDoneFields);
  UpdateDoneFields();
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TfrmWatchFolder::~TfrmWatchFolder() = default;

void TfrmWatchFolder::showEvent(QShowEvent *event) {
  TThemedDialog::showEvent(event);
  // The theme (and with it the font) is the main window's as of now.
  FitToText();
}

void TfrmWatchFolder::FitToText() {
  // A label that wraps states its height only for a given width, which a minimum size hint leaves
  // out: asked that way, the second line of the explanation was cut off.
  layout()->activate();
  const int width = std::max(ClientWidth, layout()->minimumSize().width());
  const int height =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->minimumSize().height();
  setFixedSize(width, std::max(ClientHeight, height));
}

void TfrmWatchFolder::SetChoice(const TWatchChoice &choice) {
  FUi->edFolder->setText(QString::fromStdString(choice.Folder));
  FUi->ckRecursive->setChecked(choice.Recursive);
  FUi->ckMoveDone->setChecked(choice.MoveOriginals);
  FUi->edDone->setText(QString::fromStdString(choice.DoneFolder));
  UpdateDoneFields();
}

TWatchChoice TfrmWatchFolder::Choice() const {
  TWatchChoice choice;
  choice.Folder = FUi->edFolder->text().trimmed().toStdString();
  choice.Recursive = FUi->ckRecursive->isChecked();
  choice.MoveOriginals = FUi->ckMoveDone->isChecked();
  // The folder is returned even while the box is off and the field disabled, so MoveOriginals
  // tells whether it applies.
  choice.DoneFolder = FUi->edDone->text().trimmed().toStdString();
  return choice;
}

void TfrmWatchFolder::UpdateDoneFields() {
  const bool move = FUi->ckMoveDone->isChecked();
  FUi->edDone->setEnabled(move);
  FUi->btnDone->setEnabled(move);
}

void TfrmWatchFolder::Browse(QLineEdit *edit) {
  // Created at the first use and kept for later ones; as a child of this dialog it is deleted with
  // it.
  if (!FChooser) FChooser = new TfmDirectory(this, FThemes);
  FChooser->SetStartFolder(edit->text());
  // The edit belongs to this dialog, which outlives its chooser; a later answer of the chooser
  // goes to the edit that asked this time only.
  FChooser->disconnect(this);
  connect(FChooser, &QDialog::finished, this, [this, edit](int) {
    FChooser->disconnect(this);
    if (!FChooser->ChosenFolder().isEmpty()) edit->setText(FChooser->ChosenFolder());
  });
  // open() returns at once, so the handler must be connected before it and takes the answer when
  // the chooser closes. An empty answer leaves the field's text as it was.
  FChooser->open();
}

void TfrmWatchFolder::OkClicked() {
  QString problem;
  // Only None closes the dialog. Each refusal sets its text and leaves the switch for the message
  // below, after which the fields stay open for correction.
  switch (CheckWatchChoice(Choice())) {
    case TWatchRefusal::None:
      accept();
      return;
    case TWatchRefusal::NoFolder:
      problem = tr("请选择一个存在的文件夹来监视。");
      break;
    case TWatchRefusal::NoDoneFolder:
      problem = tr("请选择转换后原文件要移到的文件夹。");
      break;
    case TWatchRefusal::DoneIsWatched:
      problem = tr("原文件不能移到被监视的文件夹本身。");
      break;
  }
  ui::ShowMessage(this, QMessageBox::Warning, windowTitle(), problem);
}

}  // namespace marvo
