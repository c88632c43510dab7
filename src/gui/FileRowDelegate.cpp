/*
 * Cells are painted one at a time yet read as one band: paint fills each cell's own stretch and
 * adds just the frame edges that its column owns. Painting and mouse handling both take the box
 * from CheckBoxRect, so the square on screen is also the area that answers a click. The tick
 * itself lives in the model: it is read and written through Qt::CheckStateRole, and the delegate
 * holds no state besides the theme callback.
 */
#include "gui/FileRowDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/SkinThemes.h"

namespace marvo {

namespace {

const QColor FocusedFill(0xB9, 0xCC, 0xEC);
const QColor UnfocusedFill(0xE5, 0xEC, 0xF8);
const QColor FocusedFrame(0x7A, 0xA0, 0xDA);
const QColor UnfocusedFrame(0x98, 0xB5, 0xE2);
constexpr int TextMargin = 3;
constexpr int CheckBoxWidth = 16;  // the caption of the first column starts after the box
// Rows as low as the text allows keep the drawn check box close to a square.
constexpr int MinimumRowHeight = 17;

// The row's outer ends give up one pixel each, so the fill and the frame stop short of the list's
// edges. With three columns, column 0 loses its left pixel, column 2 its right one and column 1
// keeps its full width.
QRect RowRect(const QStyleOptionViewItem &option, const QModelIndex &index) {
  QRect rect = option.rect;
  if (index.column() == 0) rect.setLeft(rect.left() + 1);
  if (index.column() == index.model()->columnCount() - 1) rect.setRight(rect.right() - 1);
  return rect;
}

// Asks the widget rather than State_HasFocus, which Qt sets for the current cell alone; the cells
// of one row would otherwise differ in colour. Without a widget the row counts as unfocused.
bool HasKeyboardFocus(const QStyleOptionViewItem &option) {
  return option.widget && option.widget->hasFocus();
}

// Whatever is not Checked, a missing or partial state included, becomes Checked.
void ToggleCheck(QAbstractItemModel *model, const QModelIndex &index) {
  const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
  model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace

TFileRowDelegate::TFileRowDelegate(std::function<int()> theme, QObject *parent)
    : QStyledItemDelegate(parent), FTheme(std::move(theme)) {}

// QRect takes both corners as inclusive. A cell with left 100, top 50 and bottom 66 (17 pixels
// high) gives corners 103,52 and 115,64, a square of 13 by 13; a taller row stretches the box in
// height only.
QRect TFileRowDelegate::CheckBoxRect(const QRect &cell) {
  const int left = cell.left() + 1;
  return QRect(QPoint(left + 2, cell.top() + 2), QPoint(left + 14, cell.bottom() - 2));
}

void TFileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  painter->save();
  const QRect rect = RowRect(option, index);
  const bool selected = option.state & QStyle::State_Selected;
  const bool focused = HasKeyboardFocus(option);
  // Rows count from 0, so the first one is white. The theme is asked at each painting of an odd
  // row, so a new theme needs only a repaint; an empty callback falls back to theme 1.
  QColor fill = index.row() % 2 == 0 ? QColor(Qt::white) : QColor::fromRgb(OddRowColour(FTheme ? FTheme() : 1));
  if (selected) fill = focused ? FocusedFill : UnfocusedFill;
  // The whole cell is whitened first, because the fill below leaves out the pixels RowRect cut
  // off.
  painter->fillRect(option.rect, Qt::white);
  painter->fillRect(rect, fill);

  if (selected) {
    // One frame around the whole row: each cell draws its part of it.
    painter->setPen(QPen(focused ? FocusedFrame : UnfocusedFrame, 1));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (index.column() == 0) painter->drawLine(rect.topLeft(), rect.bottomLeft());
    if (index.column() == index.model()->columnCount() - 1) painter->drawLine(rect.topRight(), rect.bottomRight());
  }

  QRect textRect = rect.adjusted(TextMargin, 0, -TextMargin, 0);
  if (index.column() == 0) {
    const int left = rect.left();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(CheckBoxRect(option.rect));
    if (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked) {
      const QPoint tick[] = {QPoint(left + 4, rect.top() + 6), QPoint(left + 6, rect.top() + 11),
                             QPoint(left + 11, rect.top() + 5)};
      painter->drawPolyline(tick, 3);
    }
    // The caption clears the box: with the narrowed cell starting at 101, the text starts at 120.
    textRect.setLeft(left + CheckBoxWidth + TextMargin);
  }

  const QVariant alignment = index.data(Qt::TextAlignmentRole);
  const Qt::Alignment horizontal =
      alignment.isValid() ? (Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  const QString text =
      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
  painter->drawText(textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
  painter->restore();
}

QSize TFileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // A font 14 pixels high would give 15 and is raised to 17, while one of 20 gives 21. The width
  // stays the base class's.
  size.setHeight(qMax(option.fontMetrics.height() + 1, MinimumRowHeight));
  return size;
}

bool TFileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
    // The row's box, whichever cell of the row is the current one.
    ToggleCheck(model, index.sibling(index.row(), 0));
    return true;
  }
  // False leaves the event to the view, so a click beside the box still acts as an ordinary click
  // on the row.
  if (index.column() != 0 ||
      (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonDblClick))
    return false;
  const auto *mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton || !CheckBoxRect(option.rect).contains(mouse->position().toPoint()))
    return false;
  // A double click on the box is two clicks, and each release has turned it already.
  if (event->type() == QEvent::MouseButtonRelease) ToggleCheck(model, index);
  return true;
}

}  // namespace marvo
