#pragma once

#include <QRect>
#include <QWidget>

#include "app/CropRules.h"

namespace marvo {

// The rubber-band rectangle laid over a picture: a dotted frame with eight handles. Dragging a
// handle moves that edge or corner, dragging inside moves the whole rectangle; edges never cross
// and the rectangle never gets smaller than TrackerMinimum.
class TRectTracker : public QWidget {
  Q_OBJECT

 public:
  explicit TRectTracker(QWidget *parent = nullptr);

  // The dotted rectangle in the parent's coordinates.
  QRect TrackRect() const;

 signals:
  // After every drag step, so that the owner can keep the rectangle where it belongs.
  void Dragged(marvo::TTrackerHit mode);
  // On release of the button, when the drag changed the bounds (OnChange).
  void Changed(const QRect &trackRect);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void UpdateCursor(const QPoint &position);

  TTrackerHit FDragMode = thNone;
  QPoint FDragOrigin{-1, -1};  // the mouse in the parent's coordinates at the last drag step
  QRect FBoundsAtDown;
};

}  // namespace marvo
