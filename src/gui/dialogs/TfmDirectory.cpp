/*
 * Shows a tree of folders, lets the user pick or create one, and hands back a path that passed the
 * folder rules. Each time the dialog is shown, the stored start folder is resolved to one that
 * exists and selected in the tree. QFileSystemModel fills the tree in the background, so a pending
 * flag keeps the selection in view until the user takes over. OK and the new-folder button put the
 * selected path through the same rule check, and a refusal leaves the dialog open with a message.
 * The caller reads the chosen folder after the dialog closes.
 */
#include "gui/dialogs/TfmDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QShowEvent>

#include "app/GlobalUnit.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfmDirectory.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 292;
constexpr int ClientHeight = 338;

// Climbs from the given path until it meets a folder that exists. With only /home/u present,
// "/home/u/a/b" becomes "/home/u/a" and then "/home/u". A path to a plain file gives the folder
// holding it.
QString ExistingAncestor(QString folder) {
  QFileInfo info(folder);
  while (!folder.isEmpty() && !(info.exists() && info.isDir())) {
    const QString parent = info.absolutePath();
    // The root is its own parent, so without this break a path with no existing ancestor would
    // loop forever.
    if (parent == folder) break;
    folder = parent;
    info.setFile(folder);
  }
  // An empty path skips the loop and ends here as the home folder.
  return info.exists() && info.isDir() ? info.absoluteFilePath() : QDir::homePath();
}

}  // namespace

TfmDirectory::TfmDirectory(QWidget *parent, const TThemeSource *themes, TDirectoryRules rules)
    : TThemedDialog(parent, themes),
      FUi(std::make_unique<Ui::TfmDirectory>()),
      FModel(new QFileSystemModel(this)),
      FRules(std::move(rules)) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // Writable so that a new folder can be named in the tree; the tree starts no editing by itself
  // and takes no drops, so existing folders are never renamed or moved here.
  FModel->setReadOnly(false);
  FModel->setRootPath("/");
  QTreeView *tree = FUi->stview_selectdir;
  tree->setModel(FModel);
  // Column 0 holds the name; the size, type and date columns after it are hidden.
  for (int column = 1; column < FModel->columnCount(); ++column) tree->hideColumn(column);
  tree->expand(FModel->index("/"));
  // setModel gives the tree a new selection model, so this connection has to come after it. It
  // covers moves by mouse, keyboard and code alike.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOkButton(); });
  // Folders are read and sorted in the background: the selected one is brought back into view as
  // they come in, until the user takes over the tree.
  const auto reveal = [this] {
    if (FRevealPending) RevealSelection();
  };
  connect(FModel, &QFileSystemModel::directoryLoaded, this, reveal);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, reveal);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, reveal);
  connect(tree, &QAbstractItemView::pressed, this, [this] { FRevealPending = false; });
  // actionTriggered comes from the user's own scrolling and not from the scrollTo in
  // RevealSelection, so revealing does not switch itself off.
  connect(tree->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { FRevealPending = false; });
  connect(FUi->btnOk, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(FUi->btnCancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  connect(FUi->btnNewFolder, &QPushButton::clicked, this, [this] { NewFolder(); });
  SetStartFolder(QDir::homePath());
}

TfmDirectory::~TfmDirectory() = default;

// Only stores the path; a chooser already on screen keeps its selection until it is shown again.
void TfmDirectory::SetStartFolder(const QString &folder) {
  FStartFolder = folder;
}

QString TfmDirectory::SelectedFolder() const {
  const QModelIndex current = FUi->stview_selectdir->currentIndex();
  return current.isValid() ? FModel->filePath(current) : QString();
}

// The button is updated explicitly because selecting the folder that is already current emits no
// currentChanged.
void TfmDirectory::SelectFolder(const QString &folder) {
  const QModelIndex index = FModel->index(ExistingAncestor(folder));
  FUi->stview_selectdir->setCurrentIndex(index);
  RevealSelection();
  UpdateOkButton();
}

// Expands the ancestors but not the folder itself. With nothing selected the loop does not run.
void TfmDirectory::RevealSelection() {
  QTreeView *tree = FUi->stview_selectdir;
  const QModelIndex current = tree->currentIndex();
  for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent()) tree->expand(parent);
  tree->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

QTreeView *TfmDirectory::Tree() const {
  return FUi->stview_selectdir;
}

QPushButton *TfmDirectory::OkButton() const {
  return FUi->btnOk;
}

QPushButton *TfmDirectory::CancelButton() const {
  return FUi->btnCancel;
}

QPushButton *TfmDirectory::NewFolderButton() const {
  return FUi->btnNewFolder;
}

void TfmDirectory::showEvent(QShowEvent *event) {
  // Spontaneous shows come from the window system, such as restoring a minimised window; those
  // must keep the user's selection.
  if (!event->spontaneous()) {
    // Cleared up front so that a close without OK cannot return the folder of an earlier use.
    FChosenFolder.clear();
    FRevealPending = true;
    SelectFolder(FStartFolder);
    FUi->stview_selectdir->setFocus();
  }
  TThemedDialog::showEvent(event);
}

void TfmDirectory::OkClicked() {
  // The choice is stored before the check and cleared again on refusal, so it stays set only when
  // the dialog is accepted.
  FChosenFolder = SelectedFolder();
  const TFolderRefusal refusal = FRules.Check(FChosenFolder.toStdString());
  if (refusal == TFolderRefusal::None) {
    accept();
    return;
  }
  FChosenFolder.clear();
  ShowRefusal(refusal);
}

void TfmDirectory::ShowRefusal(TFolderRefusal refusal) {
  const QMessageBox::Icon icon = refusal == TFolderRefusal::OpticalDisc || refusal == TFolderRefusal::ReadOnlyMount
                                     ? QMessageBox::Information
                                     : QMessageBox::Warning;
  ui::ShowMessage(this, icon, QString::fromStdString(GlobalObject().AppName()), RefusalText(refusal));
}

void TfmDirectory::NewFolder() {
  const QString parent = SelectedFolder();
  // A folder that cannot take output files cannot take a new folder either; the user hears why now
  // rather than after naming it.
  const TFolderRefusal refusal = FRules.Check(parent.toStdString());
  if (refusal != TFolderRefusal::None) return ShowRefusal(refusal);
  const QString name = QString::fromStdString(FreeFolderName(parent.toStdString(), tr("新建文件夹").toStdString()));
  const QModelIndex created = FModel->mkdir(FModel->index(parent), name);
  // An invalid index means the folder was not made; the selection stays on the parent, so the user
  // can try elsewhere.
  if (!created.isValid()) {
    ui::ShowMessage(this, QMessageBox::Warning, QString::fromStdString(GlobalObject().AppName()),
                    tr("无法创建文件夹:%1").arg(QDir(parent).filePath(name)));
    return;
  }
  // Adding and renaming a row can emit the signals that trigger a reveal, which would scroll the
  // tree under the name editor.
  FRevealPending = false;
  QTreeView *tree = FUi->stview_selectdir;
  tree->setCurrentIndex(created);
  RevealSelection();
  UpdateOkButton();
  // The folder already exists on disk at this point: abandoning the edit keeps it under its
  // generated name.
  tree->edit(created);
}

void TfmDirectory::CancelClicked() {
  FChosenFolder.clear();
  reject();
}

void TfmDirectory::UpdateOkButton() {
  FUi->btnOk->setEnabled(FUi->stview_selectdir->currentIndex().isValid());
}

QString TfmDirectory::RefusalText(TFolderRefusal refusal) const {
  switch (refusal) {
    case TFolderRefusal::OpticalDisc:
      return tr("Output folder cannot be located in CD-ROM.Please select another folder.");
    case TFolderRefusal::ReadOnlyMount:
      return tr("此目录所在的文件系统是只读的，无法写入。请选择其他目录。");
    case TFolderRefusal::SystemFolder:
      return tr("系统目录不能用作输出目录，请选择其他目录。");
    case TFolderRefusal::NotWritable:
      return tr("此目录是只读的，无法在其中创建文件。请选择其他目录。");
    case TFolderRefusal::NoFolder:
    // None is listed so that the switch names its cases without a default; both values fall
    // through to the general request below.
    case TFolderRefusal::None:
      break;
  }
  return tr("请选择一个目录。");
}

}  // namespace marvo
