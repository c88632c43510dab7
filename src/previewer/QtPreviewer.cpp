#include "previewer/QtPreviewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "engine/EngineText.h"

namespace marvo {

namespace {

constexpr int64_t UnsetTime = std::numeric_limits<int64_t>::min();  // the libraries' "no time stamp"

class TPreviewWindow;

// What the task's thread hands over and the main thread shows. The window pointer and Released
// belong to the main thread.
struct TPreviewShared {
  std::mutex Lock;
  TBitmap Pending;
  int64_t PendingPts = UnsetTime;
  bool UpdateQueued = false;
  std::atomic<bool> Closed{false};
  QPointer<TPreviewWindow> Window;
  bool Released = false;
};

// Always on top, a tool window with only a close button; the picture fills the client area and
// dragging it moves the window.
class TPreviewWindow : public QWidget {
 public:
  TPreviewWindow(std::shared_ptr<TPreviewShared> shared, int width, int height)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint),
        FShared(std::move(shared)),
        FImage(new QLabel(this)) {
    setObjectName("frmPreviewer");
    setAttribute(Qt::WA_DeleteOnClose);
    FImage->setObjectName("imgPreview");
    FImage->setGeometry(0, 0, width, height);
    setFixedSize(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
  }

  void ShowPicture(const TBitmap &bitmap, int64_t pts) {
    setWindowTitle(pts == UnsetTime ? QString("N/A") : QString::fromStdString(FormatDuration(pts)));
    const QImage image(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                       QImage::Format_BGR888);
    FImage->setPixmap(QPixmap::fromImage(image));
  }

 protected:
  void closeEvent(QCloseEvent *event) override {
    FShared->Closed = true;
    event->accept();
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    FDragging = true;
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!FDragging || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - FDragOffset);
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    FDragging = false;
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::shared_ptr<TPreviewShared> FShared;
  QLabel *FImage;
  QPoint FDragOffset;
  bool FDragging = false;
};

bool InMainThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs `work` in the main thread: at once when already there, else queued without waiting.
template <typename TWork>
void InMainThreadLater(TWork work) {
  if (InMainThread())
    work();
  else if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Main thread: shows the latest frame handed over, making the window on the first one.
void UpdateWindow(const std::shared_ptr<TPreviewShared> &shared) {
  TBitmap bitmap;
  int64_t pts = UnsetTime;
  {
    std::lock_guard<std::mutex> lock(shared->Lock);
    std::swap(bitmap, shared->Pending);
    pts = shared->PendingPts;
    shared->UpdateQueued = false;
  }
  if (shared->Released || shared->Closed || bitmap.Empty()) return;
  if (!shared->Window) {
    shared->Window = new TPreviewWindow(shared, bitmap.Width(), bitmap.Height());
    shared->Window->show();
  }
  shared->Window->ShowPicture(bitmap, pts);
}

class TQtPreviewer : public TPreviewer {
 public:
  TQtPreviewer() : FShared(std::make_shared<TPreviewShared>()) {}

  ~TQtPreviewer() override {
    // The window belongs to the main thread, whichever thread lets the previewer go.
    InMainThreadLater([shared = FShared] {
      shared->Released = true;
      delete shared->Window.data();
    });
  }

  bool ShowFrame(const TBitmap &bitmap, int, int64_t pts) override {
    if (FShared->Closed || !QCoreApplication::instance()) return false;
    bool queue = false;
    {
      // Only the newest frame waits: a slow main thread skips frames instead of piling them up.
      std::lock_guard<std::mutex> lock(FShared->Lock);
      FShared->Pending = bitmap;
      FShared->PendingPts = pts;
      queue = !FShared->UpdateQueued;
      FShared->UpdateQueued = true;
    }
    if (queue) InMainThreadLater([shared = FShared] { UpdateWindow(shared); });
    return !FShared->Closed;
  }

 private:
  std::shared_ptr<TPreviewShared> FShared;
};

}  // namespace

std::unique_ptr<TPreviewer> CreateQtPreviewer() {
  return std::make_unique<TQtPreviewer>();
}

void InstallQtPreviewer() {
  SetPreviewerFactory(&CreateQtPreviewer);
}

}  // namespace marvo
