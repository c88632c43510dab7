#include "gui/dialogs/ThemedDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "app/SkinThemes.h"

namespace marvo {

void ApplyTheme(QWidget *window, int theme) {
  const QString sheet = QString::fromStdString(ThemeStyleSheet(theme));
  window->setStyleSheet(sheet);
  for (QComboBox *box : window->findChildren<QComboBox *>()) {
    // A drop-down draws its entries as menu items unless it has an item delegate of its own, and
    // then the sheet's rules for list items (the highlighted entry among them) do not reach them.
    if (!qobject_cast<QStyledItemDelegate *>(box->itemDelegate())) box->setItemDelegate(new QStyledItemDelegate(box));
    // Its list is a window of its own once opened, and keeps the sheet it was first shown with.
    QWidget *popup = box->view()->window();
    if (popup != window && popup != box->window()) popup->setStyleSheet(sheet);
  }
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
