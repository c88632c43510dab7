#include "gui/dialogs/ThemedDialog.h"

#include <algorithm>

#include <QShowEvent>

#include "app/SkinThemes.h"

namespace marvo {

void ApplyTheme(QWidget *window, int theme) {
  window->setStyleSheet(QString::fromStdString(ThemeStyleSheet(theme)));
}

TThemedDialog::TThemedDialog(QWidget *parent, const TThemeSource *themes) : QDialog(parent), FThemes(themes) {}

void TThemedDialog::showEvent(QShowEvent *event) {
  if (FThemes && !event->spontaneous()) ApplyTheme(this, FThemes->CurrentTheme());
  QDialog::showEvent(event);
}

void TThemedDialog::FixClientSize(int width, int height) {
  const QSize needed = minimumSizeHint();
  setFixedSize(std::max(width, needed.width()), std::max(height, needed.height()));
}

}  // namespace marvo
