#include "gui/dialogs/ThemedDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SkinThemes.h"
#include "app/WindowPlacement.h"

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

void TThemedDialog::MakeResizable(int width, int height, const char *sizeKey, QWidget *grower) {
  FSizeKey = sizeKey;
  const QSize needed = minimumSizeHint();
  const QSize designed(std::max(width, needed.width()), std::max(height, needed.height()));
  FDesignedSize = designed;
  FGrower = grower;
  FGrowerSize = grower->minimumSize();
  setMinimumSize(designed);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);
  QSize size = designed;
  if (const auto stored = ReadDialogSize(TIniFile(GlobalObject().SettingsFile()), sizeKey)) {
    size = QSize(stored->first, stored->second);
    // A size kept from a larger screen than the one there is now is cut to this screen.
    if (const QScreen *screen = this->screen()) size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(designed);
  }
  resize(size);
}

void TThemedDialog::resizeEvent(QResizeEvent *event) {
  if (FGrower) FGrower->setFixedSize(FGrowerSize + (size() - FDesignedSize).expandedTo(QSize(0, 0)));
  QDialog::resizeEvent(event);
}

void TThemedDialog::hideEvent(QHideEvent *event) {
  if (FSizeKey && !event->spontaneous()) {
    TIniFile settings(GlobalObject().SettingsFile());
    const auto stored = ReadDialogSize(settings, FSizeKey);
    const bool same = stored ? QSize(stored->first, stored->second) == size() : size() == minimumSize();
    try {
      if (!same) WriteDialogSize(settings, FSizeKey, width(), height());
    } catch (const EIniFileException &) {
      // A settings file that cannot be written costs the dialog its size, nothing more.
    }
  }
  QDialog::hideEvent(event);
}

}  // namespace marvo
