/*
 * Gets the name of a file to save, from the installed hook when there is one and otherwise from a
 * modal Qt dialog.
 */
#include "gui/dialogs/SaveFileSeam.h"

#include <QFileDialog>

namespace marvo::ui {

namespace {

// Starts empty, which selects the real dialog.
TSaveFileHook &SaveFileHook() {
  static TSaveFileHook hook;
  return hook;
}

}  // namespace

QString GetSaveFileName(QWidget *parent, const QStringList &filters, const QString &suggestedName) {
  if (SaveFileHook()) return SaveFileHook()(parent, filters, suggestedName);
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The same dialog as the open dialog's, whatever the desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
  dialog.selectFile(suggestedName);
  // Cancelling and accepting without a file give the same empty answer, so callers have one case
  // to check.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void SetSaveFileHook(TSaveFileHook hook) {
  SaveFileHook() = std::move(hook);
}

}  // namespace marvo::ui
