#include "gui/dialogs/UiSeams.h"

#include <QDesktopServices>
#include <QFileDialog>

#include "gui/dialogs/ThemedDialog.h"

namespace marvo::ui {

namespace {

TMessageHook &MessageHook() {
  static TMessageHook hook;
  return hook;
}

TOpenFilesHook &OpenFilesHook() {
  static TOpenFilesHook hook;
  return hook;
}

TOpenUrlHook &OpenUrlHook() {
  static TOpenUrlHook hook;
  return hook;
}

}  // namespace

void ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text) {
  if (MessageHook()) return MessageHook()(parent, icon, caption, text);
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

QStringList GetOpenFileNames(QWidget *parent, const QStringList &filters) {
  if (OpenFilesHook()) return OpenFilesHook()(parent, filters);
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The desktop's own chooser where there is one (through the platform theme or the portal), so
  // that the user finds the bookmarks and recent files there; the patterns come in both cases.
  // The descriptions already name their patterns; the list Qt reads is kept out of sight.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
  // Where Qt's own dialog stands in for the desktop's, its lists take the window's colours, so that
  // the highlighted file type stays readable under the window's style sheet.
  if (const auto *themes = dynamic_cast<const TThemeSource *>(parent)) ApplyTheme(&dialog, themes->CurrentTheme());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

bool OpenUrl(const QUrl &url) {
  if (OpenUrlHook()) return OpenUrlHook()(url);
  return QDesktopServices::openUrl(url);
}

void SetMessageHook(TMessageHook hook) {
  MessageHook() = std::move(hook);
}

void SetOpenFilesHook(TOpenFilesHook hook) {
  OpenFilesHook() = std::move(hook);
}

void SetOpenUrlHook(TOpenUrlHook hook) {
  OpenUrlHook() = std::move(hook);
}

}  // namespace marvo::ui
