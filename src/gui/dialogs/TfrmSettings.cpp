/*
 * Lets the user pick a profile's value entries and sound tracks, then stores, resets, exports or
 * imports that choice. SetProfiles hands over the titles first, and showEvent copies them into the
 * profile box. Showing the dialog, picking another profile and importing one all lead to
 * LoadLists, which refills FLists and the boxes before it selects entries. The boxes themselves
 * hold the pending choice: Selection reads it back for OK and Export. FSavedProfile and
 * FProfilesAdded tell the caller afterwards what happened.
 */
#include "gui/dialogs/TfrmSettings.h"

#include <QLayout>
#include <QShowEvent>
#include <stdexcept>

#include "app/ErrorBoxText.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"
#include "app/ProfileKind.h"
#include "app/ProfileShare.h"
#include "app/UserProfiles.h"
#include "common/Convert.h"
#include "gui/dialogs/SaveFileSeam.h"
#include "gui/dialogs/TracksPage.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmSettings.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 463;
constexpr int ClientHeight = 353;

}  // namespace

TfrmSettings::TfrmSettings(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmSettings>()) {
  FUi->setupUi(this);
  // The layouts passed here exist only once setupUi has run.
  FTracks = TTracksPage::Install(this, FUi->layMain, FUi->layGroups);
  FixClientSize(ClientWidth, ClientHeight);
  // A change of the profile box loads that profile's defaults, so code that wants other entries
  // shown must block the box's signals while it sets the index.
  connect(FUi->cbOutputFormat, &QComboBox::currentIndexChanged, this, &TfrmSettings::ProfileChanged);
  connect(FUi->btnDefault, &QPushButton::clicked, this, &TfrmSettings::DefaultClicked);
  connect(FUi->btnOk, &QPushButton::clicked, this, &TfrmSettings::OkClicked);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->btnExport, &QPushButton::clicked, this, &TfrmSettings::ExportClicked);
  connect(FUi->btnImport, &QPushButton::clicked, this, &TfrmSettings::ImportClicked);
}

TfrmSettings::~TfrmSettings() = default;

TProfileChoice TfrmSettings::Choice() const {
  return TProfileChoice(GlobalObject());
}

// Volume leaves the switch and is answered by the last return. A new list needs its own case, or
// it would share the volume box.
QComboBox *TfrmSettings::ListBox(TProfileList list) const {
  switch (list) {
    case TProfileList::VideoSize:
      return FUi->cmbVideoSize;
    case TProfileList::VideoBitRate:
      return FUi->cmbVideoBitRate;
    case TProfileList::FrameRate:
      return FUi->cmbFrameRate;
    case TProfileList::VideoEncoder:
      return FUi->cmbVideoEncoder;
    case TProfileList::AudioBitRate:
      return FUi->cmbAudioBitRate;
    case TProfileList::SampleRate:
      return FUi->cmbSamplerate;
    case TProfileList::AudioEncoder:
      return FUi->cmbAudioEncoder;
    case TProfileList::Channel:
      return FUi->cmbChannel;
    case TProfileList::Volume:
      break;
  }
  return FUi->cmbVolume;
}

QLabel *TfrmSettings::QualityHint() const {
  return FUi->lblQualityHint;
}

// The control names a single list, so at most one of the two labels reads as a quality; both are
// set each time so that nothing stays from the previous profile.
void TfrmSettings::ShowRateControl(int profile) {
  const TRateControl control = RateControlOf(LoadProfileDocument(GlobalObject()), profile);
  const bool videoQuality = control.Quality && control.List == TProfileList::VideoBitRate;
  const bool audioQuality = control.Quality && control.List == TProfileList::AudioBitRate;
  FUi->lblVideoBitRate->setText(videoQuality ? tr("质量:") : tr("比特率:"));
  FUi->lblAudioBitRate->setText(audioQuality ? tr("质量:") : tr("比特率:"));
  FUi->lblQualityHint->setVisible(control.Quality);
  if (control.Quality)
    FUi->lblQualityHint->setText(
        tr("质量: %1 = 画面更好 (文件更大), %2 = 文件更小 (画面较差)").arg(control.Best).arg(control.Worst));
  else
    FUi->lblQualityHint->clear();
  // The hint takes its room before the dialog is next painted, not one event later.
  layout()->activate();
}

// Only remembers the values; a dialog already on screen keeps its box until it is next shown.
void TfrmSettings::SetProfiles(const QStringList &titles, int dropDownCount, int current) {
  FTitles = titles;
  FDropDownCount = dropDownCount;
  FCurrent = current;
}

void TfrmSettings::showEvent(QShowEvent *event) {
  // A spontaneous show comes from the window system, such as a restore after minimizing; refilling
  // then would throw away choices not yet stored.
  if (!event->spontaneous()) {
    FSavedProfile = -1;
    FProfilesAdded = false;
    QComboBox *profiles = FUi->cbOutputFormat;
    {
      // Adding items to an empty box selects the first one, which would send profile 0 through
      // ProfileChanged before the wanted index is set.
      const QSignalBlocker quiet(profiles);
      profiles->clear();
      profiles->addItems(FTitles);
      profiles->setMaxVisibleItems(FDropDownCount);
      profiles->setCurrentIndex(FCurrent);
    }
    // The user's last saved choice; a profile never saved, or saved keys that are garbage, show
    // the entries that OK would otherwise store.
    if (profiles->currentIndex() >= 0) LoadLists(FCurrent, Choice().ShownSelection(FCurrent));
  }
  TThemedDialog::showEvent(event);
}

void TfrmSettings::LoadLists(int profile, const TProfileSelection &selection) {
  // FLists comes first: the boxes are filled from it, and Select resolves entries against it.
  FLists = Choice().LoadLists(profile);
  for (TProfileList list : AllProfileLists) {
    QComboBox *box = ListBox(list);
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string &entry : FLists[list].Entries) box->addItem(QString::fromStdString(entry));
    box->setEnabled(FLists.BoxEnabled(list));
    // The popup has room for the whole list: 12 entries ask for 12 rows, an empty list for 1.
    box->setMaxVisibleItems(qMax(1, box->count()));
  }
  ShowRateControl(profile);
  Select(selection);
  // The user's sound track choice for the profile; one that is garbage shows none.
  TSoundTrackChoice tracks;
  // The assignment happens only if reading succeeds, so a conversion error leaves the default
  // choice; other exceptions pass on to the caller.
  try {
    tracks = ReadSoundTrackChoice(TIniFile(GlobalObject().SettingsFile()).Load(), ProfileSectionName(profile));
  } catch (const EConvertError &) {
  }
  FTracks->Show(tracks);
}

void TfrmSettings::Select(const TProfileSelection &selection) {
  // Position i of a selection belongs to AllProfileLists[i], here and in Selection; both must walk
  // the same array.
  const TProfileSelection shown = TProfileChoice::Resolve(FLists, selection);
  for (size_t i = 0; i < AllProfileLists.size(); ++i) ListBox(AllProfileLists[i])->setCurrentIndex(shown[i]);
}

TProfileSelection TfrmSettings::Selection() const {
  TProfileSelection selection{};
  // A box without a current entry gives -1.
  for (size_t i = 0; i < AllProfileLists.size(); ++i) selection[i] = ListBox(AllProfileLists[i])->currentIndex();
  return selection;
}

// The boxes start at the defaults, while LoadLists still shows the sound tracks stored for this
// profile. A negative index means no profile is selected.
void TfrmSettings::ProfileChanged(int profile) {
  if (profile < 0) return;
  LoadLists(profile, Choice().DefaultSelection(profile));
}

// Changes only the controls; the stored choice stays until OK.
void TfrmSettings::DefaultClicked() {
  const int profile = FUi->cbOutputFormat->currentIndex();
  if (profile >= 0) Select(Choice().DefaultSelection(profile));
  if (profile >= 0) FTracks->Show({});
}

void TfrmSettings::OkClicked() {
  const int profile = FUi->cbOutputFormat->currentIndex();
  if (profile < 0) return;
  try {
    TProfileChoice choice = Choice();
    choice.Save(profile, Selection(), SoundTrackChoiceKeys(FTracks->Choice()));
  } catch (const std::exception &error) {
    // Nothing was written; the dialog stays open so that another entry can be chosen.
    ui::ShowMessage(this, QMessageBox::Critical, QString::fromStdString(GlobalObject().AppName()),
                    QString::fromStdString(ErrorBoxText(error.what())));
    return;
  }
  // Set only after Save returned, so a failed save followed by Cancel does not report a stored
  // profile.
  FSavedProfile = profile;
  accept();
}

}  // namespace marvo

namespace marvo {

namespace {

// The name a saved profile is offered under: its title without the file pattern, in characters a
// file name takes everywhere.
QString SuggestedShareName(const QString &title) {
  QString name = title;
  // "MP4 Video (*.mp4)" becomes "MP4_Video.marvoprofile". A title that begins with the pattern is
  // not cut, since nothing would be left of it.
  const int pattern = name.lastIndexOf(QStringLiteral("(*."));
  if (pattern > 0) name.truncate(pattern);
  name = name.trimmed();
  // Letters and digits of every script stay; a space or a slash becomes an underscore.
  for (QChar &c : name)
    if (!c.isLetterOrNumber() && c != '-' && c != '.') c = '_';
  return (name.isEmpty() ? QStringLiteral("profile") : name) + QStringLiteral(".marvoprofile");
}

QStringList ShareFilters() {
  return {TfrmSettings::tr("输出格式文件 (*.marvoprofile *.ini)"), TfrmSettings::tr("所有文件 (*)")};
}

}  // namespace

void TfrmSettings::ExportClicked() {
  const int profile = FUi->cbOutputFormat->currentIndex();
  if (profile < 0) return;
  const QString path =
      ui::GetSaveFileName(this, ShareFilters(), SuggestedShareName(FUi->cbOutputFormat->currentText()));
  if (path.isEmpty()) return;
  const TGlobalObject &global = GlobalObject();
  // Taken from the boxes as they stand, so changes not yet confirmed with OK are exported too.
  const TProfileSelection chosen = Selection();
  try {
    ExportProfile(global.SettingsFile(), global.ProfileFile(), profile, path.toStdString(), &chosen);
  } catch (const std::exception &error) {
    ui::ShowMessage(this, QMessageBox::Critical, QString::fromStdString(global.AppName()),
                    QString::fromStdString(ErrorBoxText(error.what())));
  }
}

void TfrmSettings::ImportClicked() {
  const QStringList picked = ui::GetOpenFileNames(this, ShareFilters());
  // An empty list means the user cancelled; of several picked files only the first is imported.
  if (picked.isEmpty()) return;
  const TGlobalObject &global = GlobalObject();
  TImportedProfile imported;
  try {
    imported = ImportProfile(global.SettingsFile(), global.ProfileFile(), picked.first().toStdString());
  } catch (const std::exception &error) {
    ui::ShowMessage(this, QMessageBox::Critical, QString::fromStdString(global.AppName()),
                    QString::fromStdString(ErrorBoxText(error.what())));
    return;
  }
  // Set once the import has succeeded, and kept even if the dialog is then cancelled, because
  // Cancel does not take the new profile back.
  FProfilesAdded = true;
  QComboBox *profiles = FUi->cbOutputFormat;
  const QString title = QString::fromStdString(imported.Title);
  FTitles << title;
  {
    // Without this, selecting the new profile would load its defaults through ProfileChanged
    // before the imported choice is shown.
    const QSignalBlocker quiet(profiles);
    profiles->addItem(title);
    profiles->setMaxVisibleItems(DropDownCountFor(profiles->count()));
    // The title was appended at the end, so the index must be that of the last item.
    profiles->setCurrentIndex(imported.Index);
  }
  // The imported choice, which the import stored as the user's own.
  LoadLists(imported.Index, Choice().ShownSelection(imported.Index));
}

}  // namespace marvo
