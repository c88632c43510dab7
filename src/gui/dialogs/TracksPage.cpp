/*
 * Builds the sound track page of a settings dialog and converts between its boxes and a
 * TSoundTrackChoice. Install moves the dialog's existing layout onto a first tab and adds this
 * page as the second; Show then fills the boxes and Choice reads them back. The page stores no
 * choice of its own, so the boxes are the only state between the two calls.
 */
#include "gui/dialogs/TracksPage.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace marvo {

namespace {

// Indexed by the row of the mixdown box, so the order must match the texts added in the
// constructor.
constexpr TMixdown MixdownEntries[] = {TMixdown::Profile, TMixdown::Mono, TMixdown::Stereo, TMixdown::Dpl2,
                                       TMixdown::Surround51};

}  // namespace

TTracksPage::TTracksPage(QWidget *parent) : QWidget(parent) {
  setObjectName("tabTracks");
  auto *form = new QFormLayout(this);
  FLanguages = new QLineEdit(this);
  FLanguages->setObjectName("edAudioLang");
  FLanguages->setPlaceholderText("eng,fra");
  form->addRow(tr("音轨语言:"), FLanguages);
  auto *hint = new QLabel(tr("ISO 639 代码, 如 eng,fra; any = 默认音轨; all = 全部音轨"), this);
  hint->setObjectName("lblAudioLangHint");
  hint->setWordWrap(true);
  form->addRow(QString(), hint);
  FTrack = new QSpinBox(this);
  FTrack->setObjectName("spnAudioTrack");
  FTrack->setRange(0, 99);
  // 0 leaves the choice to the languages.
  FTrack->setSpecialValueText(tr("按语言"));
  form->addRow(tr("音轨编号:"), FTrack);
  FCopy = new QCheckBox(tr("可能时直接复制音轨 (AC-3, E-AC-3, DTS, AAC, Opus, FLAC)"), this);
  FCopy->setObjectName("ckAudioCopy");
  form->addRow(FCopy);
  FMixdown = new QComboBox(this);
  FMixdown->setObjectName("cmbMixdown");
  FMixdown->addItems({tr("按配置的声道"), tr("单声道"), tr("立体声"), tr("杜比定向逻辑 II"), tr("5.1 环绕声")});
  form->addRow(tr("混音:"), FMixdown);
}

TTracksPage *TTracksPage::Install(QDialog *dialog, QBoxLayout *mainLayout, QLayout *general) {
  auto *pages = new QTabWidget(dialog);
  pages->setObjectName("pcPages");
  // Taken before the layout is removed, since afterwards its position could no longer be found.
  const int at = mainLayout->indexOf(general);
  mainLayout->removeItem(general);
  // setLayout refuses a layout that still belongs to another layout.
  general->setParent(nullptr);
  auto *generalPage = new QWidget(pages);
  generalPage->setObjectName("tabGeneral");
  generalPage->setLayout(general);
  pages->addTab(generalPage, tr("常规"));
  auto *tracks = new TTracksPage(pages);
  pages->addTab(tracks, tr("音轨"));
  mainLayout->insertWidget(at, pages);
  return tracks;
}

void TTracksPage::Show(const TSoundTrackChoice &choice) {
  QString languages;
  // The comma goes in only once there is text before it: "eng" and "fra" give "eng,fra".
  for (const std::string &language : choice.Languages)
    languages += (languages.isEmpty() ? "" : ",") + QString::fromStdString(language);
  FLanguages->setText(languages);
  // The spin box clamps to 0..99, so a larger number would come back from Choice as 99.
  FTrack->setValue(choice.Track);
  FCopy->setChecked(choice.Copy);
  // A mixdown that is not in the table leaves the selected row as it was.
  for (int i = 0; i < static_cast<int>(std::size(MixdownEntries)); ++i)
    if (MixdownEntries[i] == choice.Mixdown) FMixdown->setCurrentIndex(i);
}

TSoundTrackChoice TTracksPage::Choice() const {
  TSoundTrackChoice choice;
  choice.Languages = ParseSoundLanguages(FLanguages->text().toStdString());
  choice.Track = FTrack->value();
  choice.Copy = FCopy->isChecked();
  const int mixdown = FMixdown->currentIndex();
  // With no row selected the index is -1, and the mixdown keeps the default of TSoundTrackChoice.
  if (mixdown >= 0 && mixdown < static_cast<int>(std::size(MixdownEntries)))
    choice.Mixdown = MixdownEntries[static_cast<size_t>(mixdown)];
  return choice;
}

}  // namespace marvo
