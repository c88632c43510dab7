/*
 * Edits the snapshot and thread priority settings, moving them between the settings file and the
 * controls as one TPreferenceValues. Each show loads the stored values into the controls, so edits
 * left by an earlier Cancel are gone. Default only refills the controls, and OK reads them back
 * and stores them. The folder takes a second path: Browse writes it to the file at once, and
 * OpenFolder reads it from there rather than from the box.
 */
#include "gui/dialogs/TfrmPreference.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLineEdit>
#include <QShowEvent>

#include "app/GlobalUnit.h"
#include "app/SettingsKeys.h"
#include "common/Paths.h"
#include "gui/dialogs/TfmDirectory.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmPreference.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 468;
constexpr int ClientHeight = 383;

// Builds a new object on each call, with the path asked for again, so no caller holds on to
// settings read earlier.
TIniFile SettingsFile() {
  return TIniFile(GlobalObject().SettingsFile());
}

}  // namespace

TfrmPreference::TfrmPreference(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmPreference>()), FThemes(themes) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  // The button ids are the stored Priority numbers: ShowValues finds a button by id and Values
  // returns the checked id. Renumbering them would change the meaning of settings already saved.
  FPriority = new QButtonGroup(this);
  FPriority->addButton(FUi->rdIdle, 0);
  FPriority->addButton(FUi->rdNormal, 1);
  FPriority->addButton(FUi->rdLower, 2);
  FPriority->addButton(FUi->rdLowest, 3);
  FUi->spedCmp->setToolTip(
      tr("Use Compression Quality to set the compression quality of the \r\n"
         "JPEG image when writing out a snapshot jpeg image. Higher compression \r\n"
         "results in a poorer picture quality, but a smaller file size. \r\n"
         "\r\n"
         " The higher the Compression Quality value (up to a maximum of 100), \r\n"
         "the better the image quality, but the larger the file size. \r\n"
         "The lower the Compression Quality value (to a minimum of 1),\r\n"
         " the smaller the resulting file size, but at the expense of picture quality."));
  // Arrows and the slider only: a half-typed number would be stored as it stands.
  FUi->spedCmp->findChild<QLineEdit *>()->setReadOnly(true);

  // The pair rule hangs on clicked, which setChecked does not emit, so ShowValues can set both
  // boxes of a pair without the rule stepping in.
  connect(FUi->ckSmallSize, &QCheckBox::clicked, this, [this] { PairClicked(FUi->ckSmallSize, FUi->ckFullSize); });
  connect(FUi->ckFullSize, &QCheckBox::clicked, this, [this] { PairClicked(FUi->ckFullSize, FUi->ckSmallSize); });
  connect(FUi->ckBmp, &QCheckBox::clicked, this, [this] { PairClicked(FUi->ckBmp, FUi->ckJpg); });
  connect(FUi->ckJpg, &QCheckBox::clicked, this, [this] {
    PairClicked(FUi->ckJpg, FUi->ckBmp);
    // Runs after PairClicked, which may have changed the JPEG box again; the quality controls must
    // follow its final state.
    UpdateQualityControls();
  });
  // Slider and spin box drive each other without looping, because valueChanged is emitted only on
  // a real change. Moving the slider to 80 sets the spin box to 80, which sets the slider to the
  // 80 it already has, and there it ends.
  connect(FUi->trcCmp, &QSlider::valueChanged, this, [this](int value) {
    if (QualityInRange(value)) FUi->spedCmp->setValue(value);
  });
  connect(FUi->spedCmp, &QSpinBox::valueChanged, this, [this](int value) {
    if (QualityInRange(value)) FUi->trcCmp->setValue(value);
  });
  connect(FUi->btnBrows, &QPushButton::clicked, this, &TfrmPreference::Browse);
  connect(FUi->btnOpen, &QPushButton::clicked, this, &TfrmPreference::OpenFolder);
  connect(FUi->btnDefault, &QPushButton::clicked, this, [this] { ShowValues(DefaultPreferences()); });
  connect(FUi->btnOk, &QPushButton::clicked, this, &TfrmPreference::OkClicked);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPreference::~TfrmPreference() = default;

void TfrmPreference::showEvent(QShowEvent *event) {
  if (!event->spontaneous()) ShowValues(LoadPreferences(SettingsFile()));
  TThemedDialog::showEvent(event);
}

void TfrmPreference::ShowValues(const TPreferenceValues &values) {
  FUi->edtSnapDirectory->setText(QString::fromStdString(values.SnapFolder));
  FUi->ckFullSize->setChecked(values.FullSize);
  FUi->ckSmallSize->setChecked(values.SmallSize);
  FUi->ckBmp->setChecked(values.Bmp);
  FUi->ckJpg->setChecked(values.Jpg);
  FUi->spedCmp->setValue(values.Quality);
  FUi->trcCmp->setValue(values.Quality);
  // A stored priority outside the four shows the normal one, so that OK never stores garbage.
  QAbstractButton *priority = FPriority->button(values.Priority);
  (priority ? priority : FPriority->button(settings::PriorityDefault))->setChecked(true);
  // Setting the JPEG box from code emits no clicked signal, so the enabled state has to be
  // refreshed here.
  UpdateQualityControls();
}

TPreferenceValues TfrmPreference::Values() const {
  TPreferenceValues values;
  values.SnapFolder = FUi->edtSnapDirectory->text().toStdString();
  values.FullSize = FUi->ckFullSize->isChecked();
  values.SmallSize = FUi->ckSmallSize->isChecked();
  values.Bmp = FUi->ckBmp->isChecked();
  values.Jpg = FUi->ckJpg->isChecked();
  values.Quality = FUi->spedCmp->value();
  values.Priority = FPriority->checkedId();
  return values;
}

// By the time clicked is emitted the box has already toggled, so isChecked gives the new state.
// AfterClick decides from both states what the clicked box ends up as; the other box is never
// touched.
void TfrmPreference::PairClicked(QCheckBox *clicked, QCheckBox *other) {
  clicked->setChecked(AfterClick(clicked->isChecked(), other->isChecked()));
}

void TfrmPreference::UpdateQualityControls() {
  const bool enabled = FUi->ckJpg->isChecked();
  FUi->spedCmp->setEnabled(enabled);
  FUi->trcCmp->setEnabled(enabled);
}

TfmDirectory *TfrmPreference::DirectoryChooser() {
  // Made once and kept for later calls; the dialog is its parent, so Qt deletes it and the raw
  // pointer needs no cleanup.
  if (!FDirectory) FDirectory = new TfmDirectory(this, FThemes);
  return FDirectory;
}

void TfrmPreference::Browse() {
  TfmDirectory *chooser = DirectoryChooser();
  chooser->SetStartFolder(FUi->edtSnapDirectory->text());
  chooser->exec();
  const QString chosen = chooser->ChosenFolder();
  // The result of exec is not looked at: an empty or unchanged folder is what means there is
  // nothing to store.
  if (chosen.isEmpty() || chosen == FUi->edtSnapDirectory->text()) return;
  // Stored right away, so a later Cancel does not bring the old folder back.
  SettingsFile().WriteString(settings::Section, settings::SnapOutPutDir, chosen.toStdString());
  FUi->edtSnapDirectory->setText(chosen);
}

// Opens the stored folder, which is what the snapshots go to; the box may show an unsaved Default.
void TfrmPreference::OpenFolder() {
  const QString folder = QString::fromStdString(
      SettingsFile().ReadString(settings::Section, settings::SnapOutPutDir, DefaultSnapshotFolder()));
  // The length is that of the text in the box, not of the stored folder: "C:" has two characters
  // and stops here, "C:\" has three and goes on.
  if (FUi->edtSnapDirectory->text().size() <= 2) return;
  if (!QFileInfo(folder).isDir()) {
    ui::ShowMessage(this, QMessageBox::Information, QString::fromStdString(GlobalObject().AppName()),
                    tr("快照文件夹还不存在:%1").arg(folder));
    return;
  }
  ui::OpenUrl(QUrl::fromLocalFile(folder));
}

void TfrmPreference::OkClicked() {
  TIniFile settings = SettingsFile();
  StorePreferences(settings, Values());
  accept();
}

}  // namespace marvo
