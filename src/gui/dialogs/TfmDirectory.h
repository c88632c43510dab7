#pragma once

#include <QString>
#include <memory>

#include "app/DirectoryRules.h"
#include "gui/dialogs/ThemedDialog.h"

class QFileSystemModel;
class QTreeView;
class QPushButton;

namespace Ui {
class TfmDirectory;
}

namespace marvo {

// The folder chooser: a tree of the file system's folders. It closes with OK only on a folder that
// can take output files, and keeps the chosen folder for its caller (empty when nothing was chosen).
class TfmDirectory : public TThemedDialog {
  Q_OBJECT

 public:
  TfmDirectory(QWidget *parent, const TThemeSource *themes, TDirectoryRules rules = TDirectoryRules());
  ~TfmDirectory() override;

  // The folder selected when the chooser is shown next; the nearest existing parent when it is
  // missing.
  void SetStartFolder(const QString &folder);
  const QString &ChosenFolder() const { return FChosenFolder; }

  // The folder of the tree's selected node; empty when none is selected.
  QString SelectedFolder() const;
  void SelectFolder(const QString &folder);

  QTreeView *Tree() const;
  QPushButton *OkButton() const;
  QPushButton *CancelButton() const;
  QPushButton *NewFolderButton() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void OkClicked();
  void CancelClicked();
  // Makes a new folder in the selected one, selects it and lets the user name it in the tree.
  void NewFolder();
  void ShowRefusal(TFolderRefusal refusal);
  void UpdateOkButton();
  // Opens the selected folder's parents and scrolls it into view.
  void RevealSelection();
  QString RefusalText(TFolderRefusal refusal) const;

  std::unique_ptr<Ui::TfmDirectory> FUi;
  QFileSystemModel *FModel;
  TDirectoryRules FRules;
  QString FStartFolder;
  QString FChosenFolder;
  bool FRevealPending = false;
};

}  // namespace marvo
