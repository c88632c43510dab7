#include "gui/widgets/LinkLabel.h"

#include <QMouseEvent>

namespace marvo {

TLinkLabel::TLinkLabel(QWidget *parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  SetHovered(false);
}

void TLinkLabel::enterEvent(QEnterEvent *event) {
  SetHovered(true);
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent *event) {
  SetHovered(false);
  QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::SetHovered(bool hovered) {
  FHovered = hovered;
  // A style sheet of its own, so that the window's theme does not recolour the link.
  setStyleSheet(hovered ? "color: #ff0000;" : "color: #0000ff;");
}

}  // namespace marvo
