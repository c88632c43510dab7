// The Qt preview window: frames handed over from a task's thread appear in a window of the main
// thread; closing the window is reported back, and letting the previewer go removes the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "previewer/QtPreviewer.h"

using namespace marvo;

namespace {

class PreviewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "previewer_tests";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // Runs the main thread's events until `done` answers true or a minute passed (a hang guard).
  static bool ProcessUntil(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  static QWidget *Window() {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "frmPreviewer") return widget;
    return nullptr;
  }

  static QRgb ShownPixel(QWidget *window, int x, int y) {
    const auto *image = window->findChild<QLabel *>("imgPreview");
    if (!image) return 0;
    return image->pixmap().toImage().pixel(x, y);
  }

  static TBitmap Solid(uint8_t red, uint8_t green, uint8_t blue) {
    TBitmap bitmap(64, 48);
    bitmap.Fill(red, green, blue);
    return bitmap;
  }
};

}  // namespace

TEST_F(PreviewerTest, FramesFromATaskThreadAppearInTheWindow) {
  std::unique_ptr<TPreviewer> previewer = CreateQtPreviewer();
  bool shown = false;
  std::thread task([&] { shown = previewer->ShowFrame(Solid(255, 0, 0), 1, 1500000); });
  task.join();
  EXPECT_TRUE(shown);
  ASSERT_TRUE(ProcessUntil([] { return Window() && Window()->isVisible(); }));
  QWidget *window = Window();
  EXPECT_EQ(window->windowTitle(), "00:00:01.500");
  EXPECT_EQ(window->size(), QSize(64, 48));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ShownPixel(window, 10, 10), qRgb(255, 0, 0));

  // The next frame replaces the picture; an unset time shows "N/A".
  task = std::thread([&] { shown = previewer->ShowFrame(Solid(0, 0, 255), 2, std::numeric_limits<int64_t>::min()); });
  task.join();
  EXPECT_TRUE(shown);
  ASSERT_TRUE(ProcessUntil([&] { return ShownPixel(window, 10, 10) == qRgb(0, 0, 255); }));
  EXPECT_EQ(window->windowTitle(), "N/A");

  // Letting the previewer go from another thread removes the window in the main thread.
  task = std::thread([&] { previewer.reset(); });
  task.join();
  EXPECT_TRUE(ProcessUntil([] { return Window() == nullptr; }));
}

TEST_F(PreviewerTest, ClosedWindowIsReportedAndNotShownAgain) {
  std::unique_ptr<TPreviewer> previewer = CreateQtPreviewer();
  ASSERT_TRUE(previewer->ShowFrame(Solid(0, 255, 0), 1, 0));
  ASSERT_TRUE(ProcessUntil([] { return Window() != nullptr; }));
  Window()->close();
  EXPECT_TRUE(ProcessUntil([] { return Window() == nullptr; }));
  EXPECT_FALSE(previewer->ShowFrame(Solid(0, 255, 0), 2, 40000));
  QApplication::processEvents();
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(PreviewerTest, InstalledFactoryMakesTheEnginesWindows) {
  InstallQtPreviewer();
  std::unique_ptr<TPreviewer> previewer = CreatePreviewer();
  ASSERT_NE(previewer, nullptr);
  EXPECT_TRUE(previewer->ShowFrame(Solid(255, 255, 255), 1, 0));
  EXPECT_TRUE(ProcessUntil([] { return Window() != nullptr; }));
  previewer.reset();
  EXPECT_TRUE(ProcessUntil([] { return Window() == nullptr; }));
  SetPreviewerFactory({});
}
