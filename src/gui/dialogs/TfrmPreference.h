#pragma once

#include <memory>

#include "app/PreferenceRules.h"
#include "gui/dialogs/ThemedDialog.h"

class QButtonGroup;
class QCheckBox;

namespace Ui {
class TfrmPreference;
}

namespace marvo {

class TfmDirectory;

// The preferences: the snapshot folder, sizes, formats and JPEG quality, and the priority of the
// conversion threads. Shows the stored settings every time it opens; only OK stores them (the
// folder chosen with Browse is stored at once).
class TfrmPreference : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmPreference(QWidget *parent, const TThemeSource *themes);
  ~TfrmPreference() override;

  // What the controls hold now.
  TPreferenceValues Values() const;
  // The folder chooser behind Browse, made on first use.
  TfmDirectory *DirectoryChooser();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void ShowValues(const TPreferenceValues &values);
  void PairClicked(QCheckBox *clicked, QCheckBox *other);
  void UpdateQualityControls();
  void Browse();
  void OpenFolder();
  void OkClicked();

  std::unique_ptr<Ui::TfrmPreference> FUi;
  QButtonGroup *FPriority;
  const TThemeSource *FThemes;
  TfmDirectory *FDirectory = nullptr;
};

}  // namespace marvo
