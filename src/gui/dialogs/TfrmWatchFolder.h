#pragma once

#include <memory>

#include "app/WatchChoice.h"
#include "gui/dialogs/ThemedDialog.h"

class QLineEdit;

namespace Ui {
class TfrmWatchFolder;
}

namespace marvo {

class TfmDirectory;

// Asks which folder to watch, whether with its subfolders, and where converted originals go. It
// closes with OK only on a choice a watch can start with; the caller starts the watch.
class TfrmWatchFolder : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmWatchFolder(QWidget *parent, const TThemeSource *themes);
  ~TfrmWatchFolder() override;

  // Fills the fields; the dialog edits this copy.
  void SetChoice(const TWatchChoice &choice);
  TWatchChoice Choice() const;
  // The folder chooser of the two browse buttons; nullptr before its first use.
  TfmDirectory *FolderChooser() const { return FChooser; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // As tall as the wrapped explanation needs at the dialog's width, in the font and language shown.
  void FitToText();
  void OkClicked();
  void Browse(QLineEdit *edit);
  void UpdateDoneFields();

  std::unique_ptr<Ui::TfrmWatchFolder> FUi;
  const TThemeSource *FThemes;
  TfmDirectory *FChooser = nullptr;
};

}  // namespace marvo
