#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmCover;
}

namespace marvo {

// The splash window: a borderless picture in the middle of the screen that closes itself once the
// main window is showing.
class TfrmCover : public QWidget {
  Q_OBJECT

 public:
  // `dataFolder` is where "skin/videocover.jpg" may replace the built-in picture.
  explicit TfrmCover(const QString &dataFolder);
  ~TfrmCover() override;

  // The window whose showing ends the splash; checked every second.
  void SetMainWindow(QWidget *window) { FMainWindow = window; }
  const QPixmap &Picture() const { return FPicture; }
  // Whether the picture came from the skin file rather than being the built-in one.
  bool SkinPicture() const { return FSkinPicture; }
  QTimer &Timer() { return FTimer; }

  static QPixmap BuiltInPicture(int width, int height);

 private:
  void TimerTick();

  std::unique_ptr<Ui::TfrmCover> FUi;
  QPixmap FPicture;
  bool FSkinPicture = false;
  QPointer<QWidget> FMainWindow;
  QTimer FTimer;
};

}  // namespace marvo
