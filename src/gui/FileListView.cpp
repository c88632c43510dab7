/*
 * Shows a model as whole rows painted cell by cell through the item delegate, and turns drops and
 * right clicks into signals. Drag enter, move and drop all put the same question to LocalPaths, so
 * a drag is accepted just when its drop would have something to emit. setModel ties
 * ForgetSortOrder to arriving rows and to resets, which keeps the header from claiming an order
 * the rows no longer have. The background picture is painted after the tree itself, and only while
 * there are no rows.
 */
#include "gui/FileListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace marvo {

namespace {

// Local files as paths; other addresses as they are, which the window refuses with a message
// rather than letting the drop pass without a word.
QStringList LocalPaths(const QMimeData *data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl &url : data->urls()) {
    // A file URL for /tmp/a.avi becomes that plain path; a relative URL, which has no scheme, is
    // left out.
    if (url.isLocalFile())
      paths << url.toLocalFile();
    else if (url.isValid() && !url.scheme().isEmpty())
      paths << url.toString();
  }
  return paths;
}

}  // namespace

TFileListView::TFileListView(QWidget *parent) : QTreeView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setTextElideMode(Qt::ElideRight);
  // The list keeps the order the files were added in until the user clicks a column's header.
  ForgetSortOrder();
  // Switching sorting on sorts at once by the column the header indicates, so the indicator has to
  // be cleared before this call.
  setSortingEnabled(true);
  header()->setStretchLastSection(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void TFileListView::ForgetSortOrder() {
  // No column: the model is not sorted again (rows keep their places), the header shows no arrow.
  header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TFileListView::setModel(QAbstractItemModel *model) {
  QTreeView::setModel(model);
  if (!model) return;
  // Removing rows is not watched, since the rows that stay keep their sorted order.
  connect(model, &QAbstractItemModel::rowsInserted, this, &TFileListView::ForgetSortOrder);
  connect(model, &QAbstractItemModel::modelReset, this, &TFileListView::ForgetSortOrder);
}

void TFileListView::SetBackgroundPicture(const QString &file) {
  FBackground = QPixmap();
  if (!file.isEmpty()) FBackground.load(file);
  viewport()->update();
}

void TFileListView::dragEnterEvent(QDragEnterEvent *event) {
  if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void TFileListView::dragMoveEvent(QDragMoveEvent *event) {
  if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void TFileListView::dropEvent(QDropEvent *event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  emit FilesDropped(paths);
}

void TFileListView::mousePressEvent(QMouseEvent *event) {
  QTreeView::mousePressEvent(event);
  if (event->button() == Qt::RightButton) emit ListMenuRequested(event->globalPosition().toPoint());
}

void TFileListView::drawRow(QPainter *painter, const QStyleOptionViewItem &options, const QModelIndex &index) const {
  const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
  for (int column = 0; column < header()->count(); ++column) {
    if (header()->isSectionHidden(column)) continue;
    const QModelIndex cell = index.sibling(index.row(), column);
    QStyleOptionViewItem option = options;
    // The incoming rectangle belongs to the row; x and width come from the header. A section at
    // 120, 80 wide, in a row at y 40 and 20 high, gets (120, 40, 80, 20).
    option.rect = QRect(header()->sectionViewportPosition(column), options.rect.y(), header()->sectionSize(column),
                        options.rect.height());
    // The base drawRow is not called, so the selected state must be set here for the delegate to
    // see it.
    option.state.setFlag(QStyle::State_Selected, selected);
    itemDelegateForIndex(cell)->paint(painter, option, cell);
  }
}

void TFileListView::paintEvent(QPaintEvent *event) {
  QTreeView::paintEvent(event);
  // A view without a model counts as empty and shows the picture too.
  if (FBackground.isNull() || (model() && model()->rowCount() > 0)) return;
  QPainter painter(viewport());
  painter.drawPixmap(0, 0, FBackground);
}

}  // namespace marvo
