/*
 * Hands frames between threads through one slot under a mutex: ShowFrame replaces its content and
 * queues a repaint, and paintEvent later draws whatever the slot then holds.
 */
#include "gui/widgets/PlayerPanel.h"

#include <QMouseEvent>
#include <QPainter>

#include "gui/widgets/PlayerFramePaint.h"

namespace marvo {

TPlayerPanel::TPlayerPanel(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  // Every pixel is painted here; Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlayerPanel::ShowFrame(std::shared_ptr<const TDisplayFrame> frame) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FFrame = std::move(frame);
  }
  // The frame is stored before this test, so a repaint already queued picks it up: three quick
  // frames cost one repaint, showing the third.
  if (FRepaintQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before painting reads the slot, so a frame arriving after that read queues its
        // own repaint.
        FRepaintQueued = false;
        update();
      },
      Qt::QueuedConnection);
}

void TPlayerPanel::Clear() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FFrame.reset();
  }
  // Called directly, not queued, so Clear belongs on the GUI thread.
  update();
}

std::shared_ptr<const TDisplayFrame> TPlayerPanel::Frame() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFrame;
}

void TPlayerPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // This shared copy keeps the frame alive while it is drawn without the lock, even if ShowFrame
  // replaces it meanwhile.
  const std::shared_ptr<const TDisplayFrame> frame = Frame();
  PaintPlayerFrame(painter, frame.get(), size());
}

void TPlayerPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  emit AreaResized(width(), height());
}

void TPlayerPanel::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
    setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

}  // namespace marvo
