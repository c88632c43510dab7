#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTreeView>

namespace marvo {

// The view of the source list (lvFiles): whole-row single selection, sorting by a click on the
// header, no editing, the background picture while it is empty, files dropped from a file manager,
// and the right button asking for the list menu.
class TFileListView : public QTreeView {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget *parent = nullptr);

  // Shown at the top left corner while the list has no rows; a missing file shows nothing.
  void SetBackgroundPicture(const QString &file);
  const QPixmap &BackgroundPicture() const { return FBackground; }
  // The rows are no longer in the order the header shows (rows came or the list was emptied): the
  // header stops showing one until the next click.
  void ForgetSortOrder();
  void setModel(QAbstractItemModel *model) override;

 signals:
  // Local paths of files and folders dropped on the list, in the drop's order.
  void FilesDropped(const QStringList &paths);
  // The right button was pressed at this screen position (after the row under it was selected).
  void ListMenuRequested(const QPoint &globalPosition);

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  // The delegate draws every cell of a row, selection and frame included; the style adds nothing.
  void drawRow(QPainter *painter, const QStyleOptionViewItem &options, const QModelIndex &index) const override;

 private:
  QPixmap FBackground;
};

}  // namespace marvo
