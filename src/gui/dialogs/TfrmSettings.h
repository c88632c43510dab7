#pragma once

#include <QStringList>
#include <array>
#include <memory>

#include "app/ProfileChoice.h"
#include "gui/dialogs/ThemedDialog.h"

class QComboBox;
class QLabel;

namespace Ui {
class TfrmSettings;
}

namespace marvo {

class TTracksPage;

// The profile settings: one entry of each of a profile's nine value lists. OK stores the choice in
// one write of the settings file and makes the dialog's profile the current one.
class TfrmSettings : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmSettings(QWidget *parent, const TThemeSource *themes);
  ~TfrmSettings() override;

  // The main window's profile box as the dialog copies it on show.
  void SetProfiles(const QStringList &titles, int dropDownCount, int current);
  // The profile whose choice OK stored; -1 until then.
  int SavedProfile() const { return FSavedProfile; }
  // Whether Import added a profile since the dialog was last shown: the main window's box then
  // lacks it.
  bool ProfilesAdded() const { return FProfilesAdded; }

  QComboBox *ListBox(TProfileList list) const;
  // The hint under the boxes that explains a quality scale; hidden for bit rates.
  QLabel *QualityHint() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void LoadLists(int profile, const TProfileSelection &selection);
  // The rate box of a constant-quality profile is labelled and explained as a quality.
  void ShowRateControl(int profile);
  void Select(const TProfileSelection &selection);
  TProfileSelection Selection() const;
  void ProfileChanged(int profile);
  void DefaultClicked();
  void OkClicked();
  // The profile and the boxes' choice into a file of the user's choosing; a file into a new profile.
  void ExportClicked();
  void ImportClicked();
  TProfileChoice Choice() const;

  std::unique_ptr<Ui::TfrmSettings> FUi;
  TProfileLists FLists;
  QStringList FTitles;
  int FDropDownCount = 0;
  int FCurrent = 0;
  int FSavedProfile = -1;
  bool FProfilesAdded = false;
  TTracksPage *FTracks = nullptr;  // the page of sound tracks, owned by the dialog
};

}  // namespace marvo
