#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace marvo {

// Draws the rows of the source list: white even rows, odd rows tinted by the colour theme, the
// selected row filled and framed (stronger while the list has the keyboard focus), a drawn check
// box with its tick in the first column, and every text on one line, cut with an ellipsis.
class TFileRowDelegate : public QStyledItemDelegate {
 public:
  // `theme` answers the colour theme in use when a row is drawn.
  TFileRowDelegate(std::function<int()> theme, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // The check box's square within a row rectangle of the first column (before the one-pixel
  // narrowing).
  static QRect CheckBoxRect(const QRect &cell);

 protected:
  // A click on the drawn check box turns it; the space key turns the selected row's.
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

 private:
  std::function<int()> FTheme;
};

}  // namespace marvo
