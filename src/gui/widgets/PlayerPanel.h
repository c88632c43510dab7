#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>

#include "player/PlayerDisplay.h"

namespace marvo {

// The black panel a player shows its pictures in. The player hands over finished frames from its
// own thread; the panel keeps the newest and paints it on the GUI thread, so the player never waits
// for the windows. A click gives the panel the keyboard focus, as a click on a video should.
class TPlayerPanel : public QWidget, public TPlayerDisplay {
  Q_OBJECT

 public:
  explicit TPlayerPanel(QWidget *parent = nullptr);

  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override;
  // Forgets the picture: the panel is black again.
  void Clear();
  std::shared_ptr<const TDisplayFrame> Frame() const;

 signals:
  // The player must fit its pictures into the new size.
  void AreaResized(int width, int height);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const TDisplayFrame> FFrame;
  // One repaint queued at a time, however many frames arrive before it runs.
  std::atomic<bool> FRepaintQueued{false};
};

}  // namespace marvo
