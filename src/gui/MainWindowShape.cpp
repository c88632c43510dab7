// The main window's shape: it opens at its designed size or where the user left it, grows (never
// below the designed size), and keeps its place, size, splitter and column widths in the settings
// file for the next start.

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "app/ColumnFit.h"
#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SourceList.h"
#include "app/WindowPlacement.h"
#include "gui/FileListView.h"
#include "gui/PreviewPane.h"
#include "gui/SourceListModel.h"
#include "gui/TfrmMain.h"
#include "gui/widgets/PlayerPanel.h"
#include "ui_TfrmMain.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 760;
constexpr int ClientHeight = 519;
// Of the width beyond the designed size, the list takes two parts and the preview one.
constexpr int ListStretch = 2;
constexpr int PreviewStretch = 1;

TFitRect ToFit(const QRect &rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

std::vector<TFitRect> AvailableScreens() {
  std::vector<TFitRect> screens;
  if (QScreen *primary = QGuiApplication::primaryScreen()) screens.push_back(ToFit(primary->availableGeometry()));
  for (QScreen *screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens.push_back(ToFit(screen->availableGeometry()));
  return screens;
}

// Calls back when a watched widget is resized or its window is maximised or restored.
class TShapeWatch : public QObject {
 public:
  TShapeWatch(QObject *parent, std::function<void()> changed) : QObject(parent), FChanged(std::move(changed)) {}

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) FChanged();
    return false;
  }

 private:
  std::function<void()> FChanged;
};

std::vector<int> DefaultColumnWidths() {
  std::vector<int> widths;
  for (int column = 0; column < TSourceList::ColumnCount; ++column) widths.push_back(TSourceList::ColumnWidth(column));
  return widths;
}

}  // namespace

void TfrmMain::MakeResizable() {
  setMinimumSize(ClientWidth, ClientHeight);
  QSplitter *splitter = FUi->splList;
  splitter->setStretchFactor(splitter->indexOf(FUi->lvFiles), ListStretch);
  FPreview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  splitter->setStretchFactor(splitter->indexOf(FPreview), PreviewStretch);
  // The panel takes the pane's room; the player fits the picture into it keeping its shape.
  TPlayerPanel *panel = FPreview->Panel();
  panel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (auto *pane = qobject_cast<QBoxLayout *>(FPreview->layout())) pane->setStretchFactor(panel, 1);
  panel->installEventFilter(new TShapeWatch(this, [this] { FitPreviewPanel(); }));
  FitPreviewPanel();
  auto *columnWatch = new TShapeWatch(this, [this] { FitColumns(); });
  FUi->lvFiles->viewport()->installEventFilter(columnWatch);
  installEventFilter(columnWatch);
  FColumnWidths = DefaultColumnWidths();
  FColumnExtras.assign(FColumnWidths.size(), 0);
  QHeaderView *header = FUi->lvFiles->header();
  connect(header, &QHeaderView::sectionResized, this, &TfrmMain::ColumnResized);
  FHeaderMenu = new QMenu(this);
  FHeaderMenu->setObjectName("pmColumns");
  connect(FHeaderMenu, &QMenu::aboutToShow, this, &TfrmMain::FillHeaderMenu);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint &position) { FHeaderMenu->popup(header->mapToGlobal(position)); });
}

void TfrmMain::RestoreShape() {
  const TWindowShape shape = ReadWindowShape(TIniFile(GlobalObject().SettingsFile()),
                                             static_cast<size_t>(FUi->splList->count()), TSourceList::ColumnCount);
  const TFitRect place = PlaceWindow(shape.Normal, ClientWidth, ClientHeight, AvailableScreens());
  setGeometry(place.Left, place.Top, place.Width, place.Height);
  if (shape.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (shape.Splitter) FUi->splList->setSizes(QList<int>(shape.Splitter->begin(), shape.Splitter->end()));
  if (shape.Columns) FColumnWidths = *shape.Columns;
  if (FColumnsShown) ShowColumnWidths();
}

void TfrmMain::SaveShape() {
  TWindowShape shape;
  const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (normal.isValid()) shape.Normal = ToFit(normal);
  shape.Maximized = isMaximized();
  const QList<int> sizes = FUi->splList->sizes();
  shape.Splitter = std::vector<int>(sizes.begin(), sizes.end());
  shape.Columns = FColumnWidths;
  try {
    TIniFile settings(GlobalObject().SettingsFile());
    WriteWindowShape(settings, shape);
  } catch (const EIniFileException &) {
    // A settings file that cannot be written costs the window its shape, never its close.
  }
}

void TfrmMain::ShowColumnWidths() {
  const std::vector<int> widths = FColumnWidths;
  QHeaderView *header = FUi->lvFiles->header();
  FFittingColumns = true;
  for (int column = 0; column < TSourceList::ColumnCount && column < static_cast<int>(widths.size()); ++column) {
    // The source column is never hidden: it holds the row's check box.
    const bool hidden = widths[column] <= 0 && column != TSourceList::colSource;
    header->setSectionHidden(column, hidden);
    if (!hidden) header->resizeSection(column, std::max(widths[column], header->minimumSectionSize()));
  }
  FFittingColumns = false;
  // A maximised window adds its spare room to what the user left.
  FColumnExtras.assign(TSourceList::ColumnCount, 0);
  FitColumns();
}

void TfrmMain::FitColumns() {
  // The list has its columns only while it has rows.
  QHeaderView *header = FUi->lvFiles->header();
  if (header->count() != TSourceList::ColumnCount) return;
  std::vector<int> widths(TSourceList::ColumnCount, 0);
  for (int column = 0; column < TSourceList::ColumnCount; ++column)
    if (!header->isSectionHidden(column))
      widths[column] = std::max(FColumnWidths.at(column), header->minimumSectionSize());
  std::vector<int> least(TSourceList::ColumnCount, 0);
  least[TSourceList::colProgress] = ResultColumnWidth();
  // Every size of window shares its room: the names (and the folder, when shown) take what the
  // other columns leave, so a larger window shows longer names instead of an empty strip.
  const std::vector<int> extras =
      FittedExtras(widths, least, FUi->lvFiles->viewport()->width(),
                   {TSourceList::colSource, TSourceList::colTarget, TSourceList::colFolder});
  if (extras == FColumnExtras) return;
  FFittingColumns = true;
  for (int column = 0; column < TSourceList::ColumnCount; ++column)
    if (widths[column] > 0) header->resizeSection(column, widths[column] + extras[column]);
  FFittingColumns = false;
  FColumnExtras = extras;
}

int TfrmMain::ResultColumnWidth() const {
  const QTreeView *list = FUi->lvFiles;
  // The words the batch writes into the column (BatchController.cpp), in the language shown.
  const QString words[] = {
      QCoreApplication::translate("marvo::TBatchController", "完成"),
      QCoreApplication::translate("marvo::TBatchController", "失败"),
      QCoreApplication::translate("marvo::TBatchController", "已取消"),
      QCoreApplication::translate("marvo::TBatchController", "未转换"),
      "100%",
  };
  int widest = 0;
  for (const QString &word : words) widest = std::max(widest, list->fontMetrics().horizontalAdvance(word));
  // The cell's margins on both sides, as the item delegate leaves them, and a little air.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  return std::max(widest + 2 * margin + 6, list->header()->sectionSizeHint(TSourceList::colProgress));
}

void TfrmMain::FitPreviewPanel() {
  TPlayerPanel *panel = FPreview->Panel();
  // A size fixed on purpose is left as it is.
  if (panel->minimumSize() == panel->maximumSize()) return;
  const int height = std::max(panel->width() * 3 / 4, panel->minimumHeight());
  if (panel->maximumHeight() != height) panel->setMaximumHeight(height);
}

void TfrmMain::FillHeaderMenu() {
  FHeaderMenu->clear();
  const QHeaderView *header = FUi->lvFiles->header();
  for (int column = 0; column < TSourceList::ColumnCount; ++column) {
    if (column == TSourceList::colSource) continue;
    QAction *item = FHeaderMenu->addAction(FModel->headerData(column, Qt::Horizontal).toString());
    item->setCheckable(true);
    item->setChecked(!header->isSectionHidden(column));
    item->setEnabled(FColumnsShown);
    connect(item, &QAction::triggered, this, [this, column] { ToggleColumn(column); });
  }
}

void TfrmMain::ToggleColumn(int column) {
  QHeaderView *header = FUi->lvFiles->header();
  if (!FColumnsShown || column <= TSourceList::colSource || column >= header->count()) return;
  if (!header->isSectionHidden(column)) {
    header->hideSection(column);
  } else {
    header->showSection(column);
    header->resizeSection(column, TSourceList::ShownColumnWidth(column));
  }
  FitColumns();
}

void TfrmMain::ColumnResized(int column) {
  // Only a list with its columns has widths of its own: the columns go when it is emptied.
  QHeaderView *header = FUi->lvFiles->header();
  if (FFittingColumns || !FColumnsShown || header->count() != TSourceList::ColumnCount) return;
  if (column < 0 || column >= TSourceList::ColumnCount) return;
  // The width the user drags a column to is its own from now on, whatever the window's room had
  // added to it; a column being hidden is first resized to 0, and 0 is what it keeps.
  FColumnWidths.at(column) = header->isSectionHidden(column) ? 0 : header->sectionSize(column);
  FColumnExtras.at(column) = 0;
}

}  // namespace marvo
