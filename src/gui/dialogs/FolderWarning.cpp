/*
 * Splits a folder-fallback warning into its two folder names, puts them into a translated sentence
 * and shows that in a message box.
 */
#include "gui/dialogs/FolderWarning.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/SettingsFolder.h"
#include "gui/dialogs/UiSeams.h"

namespace marvo {

QString LocalFolderWarning(const std::string &warning) {
  std::string folder, fallback;
  // A warning of another form comes back untranslated.
  if (!SplitFolderFallbackWarning(warning, folder, fallback)) return QString::fromStdString(warning);
  // One arg call fills both places, so a %2 inside the first folder's name stays literal.
  return QCoreApplication::translate("FolderWarning", "无法创建输出目录:%1.It will create default directory %2!")
      .arg(QString::fromStdString(folder), QString::fromStdString(fallback));
}

void ShowFolderWarning(QWidget *parent, const std::string &warning) {
  ui::ShowMessage(parent, QMessageBox::Warning, QCoreApplication::translate("FolderWarning", "警告"),
                  LocalFolderWarning(warning));
}

}  // namespace marvo
