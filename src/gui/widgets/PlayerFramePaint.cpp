#include "gui/widgets/PlayerFramePaint.h"

#include <QImage>
#include <QPainter>

namespace marvo {

void PaintPlayerFrame(QPainter &painter, const TDisplayFrame *frame, QSize panel) {
  painter.fillRect(QRect(QPoint(0, 0), panel), Qt::black);
  if (!frame || frame->Picture.Empty()) return;
  const TDisplayPicture &picture = frame->Picture;
  const QImage image(picture.ScanLine(0), picture.Width(), picture.Height(), picture.BytesPerLine(),
                     QImage::Format_RGB32);
  // A frame fitted for the size before a resize stays centred until the refitted one arrives.
  const int left = frame->Left + (panel.width() - frame->AreaWidth) / 2;
  const int top = frame->Top + (panel.height() - frame->AreaHeight) / 2;
  painter.drawImage(left, top, image);
}

}  // namespace marvo
