#pragma once

#include <QLabel>

namespace marvo {

// A web address as a link: blue and underlined, red while the mouse is over it, with the hand
// cursor; a click reports `clicked`.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget *parent = nullptr);
  bool Hovered() const { return FHovered; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void SetHovered(bool hovered);

  bool FHovered = false;
};

}  // namespace marvo
