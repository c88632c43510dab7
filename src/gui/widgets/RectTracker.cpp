/*
 * Draws a frame with eight handles over its parent and lets the mouse move or resize it. A press
 * picks the drag mode by hit test, each move passes the mouse's step to DragTracker() and takes
 * the result as the new geometry, and the release ends the drag. Dragged is emitted during the
 * drag, Changed once at its end if the geometry differs from that at the press.
 */
#include "gui/widgets/RectTracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace marvo {

namespace {

constexpr int InnerInset = 2;

TRectI ToRectI(const QRect &rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

Qt::CursorShape CursorFor(TTrackerHit hit) {
  switch (hit) {
    case thLeft:
    case thRight:
      return Qt::SizeHorCursor;
    case thTop:
    case thBottom:
      return Qt::SizeVerCursor;
    case thTopRight:
    case thBottomLeft:
      return Qt::SizeBDiagCursor;
    case thTopLeft:
    case thBottomRight:
      return Qt::SizeFDiagCursor;
    case thMove:
      return Qt::SizeAllCursor;
    case thNone:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

TRectTracker::TRectTracker(QWidget *parent) : QWidget(parent) {
  resize(65, 65);
  setMinimumSize(TrackerMinimum, TrackerMinimum);
  // Without tracking, move events come only while a button is held, and the cursor would not
  // change over the handles.
  setMouseTracking(true);
  // No background of its own: only the frame and the handles are drawn over the picture.
  setAutoFillBackground(false);
}

// In the parent's coordinates, as geometry() is: a widget at x 10 with width 65 gives x 12 and
// width 61.
QRect TRectTracker::TrackRect() const {
  return geometry().adjusted(InnerInset, InnerInset, -InnerInset, -InnerInset);
}

void TRectTracker::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Black and white dots, so that the frame shows on light and dark pictures alike.
  const QRect frame(InnerInset, InnerInset, width() - 2 * InnerInset - 1, height() - 2 * InnerInset - 1);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  // A one-pixel outline covers one column more than the rectangle's width, hence the extra minus 1
  // above: at width 65 the frame is 60 wide and covers columns 2 to 62, the same 61 as
  // TrackRect().
  painter.drawRect(frame);
  painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
  painter.drawRect(frame);
  const int right = width() - TrackerHandle;
  const int bottom = height() - TrackerHandle;
  // At width 65 the middle handles start at 33 - 3 = 30.
  const int middleX = (width() + 1) / 2 - 3;
  const int middleY = (height() + 1) / 2 - 3;
  const QPoint handles[] = {{0, 0},           {middleX, 0}, {right, 0},        {0, middleY},
                            {right, middleY}, {0, bottom},  {middleX, bottom}, {right, bottom}};
  for (const QPoint &handle : handles) painter.fillRect(QRect(handle, QSize(TrackerHandle, TrackerHandle)), Qt::black);
}

void TRectTracker::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Kept for the release, so that a plain click, or a drag that ends where it began, does not emit
  // Changed.
  FBoundsAtDown = geometry();
  FDragOrigin = mapToParent(event->position().toPoint());
  FDragMode = TrackerHitTest(event->position().toPoint().x(), event->position().toPoint().y(), width(), height());
}

void TRectTracker::mouseMoveEvent(QMouseEvent *event) {
  // With no drag under way a move only updates the cursor; during a drag the cursor keeps the
  // shape it had.
  if (!(event->buttons() & Qt::LeftButton) || FDragMode == thNone) {
    UpdateCursor(event->position().toPoint());
    return;
  }
  // Measured in the parent: the rectangle moves under the mouse while it is dragged.
  const QPoint mouse = mapToParent(event->position().toPoint());
  const QPoint delta = mouse - FDragOrigin;
  // The origin follows the mouse, so each step counts once: parent positions 100, 104 and 107 give
  // steps of 4 and 3.
  FDragOrigin = mouse;
  const TRectI bounds = DragTracker(ToRectI(geometry()), FDragMode, delta.x(), delta.y());
  setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  emit Dragged(FDragMode);
  update();
}

void TRectTracker::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  FDragOrigin = QPoint(-1, -1);
  FDragMode = thNone;
  if (geometry() != FBoundsAtDown) emit Changed(TrackRect());
}

void TRectTracker::UpdateCursor(const QPoint &position) {
  setCursor(CursorFor(TrackerHitTest(position.x(), position.y(), width(), height())));
}

}  // namespace marvo
