/*
 * Shows a start-up picture, from a skin file or painted here, and polls once a second for the main
 * window to become visible. The picture is settled in the constructor; the owner then passes in
 * the main window, and until that happens the splash stays open.
 */
#include "gui/dialogs/TfrmCover.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/CoverPicture.h"
#include "app/GlobalUnit.h"
#include "ui_TfrmCover.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 399;
constexpr int ClientHeight = 239;
constexpr int TimerInterval = 1000;

}  // namespace

TfrmCover::TfrmCover(const QString &dataFolder)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), FUi(std::make_unique<Ui::TfrmCover>()) {
  FUi->setupUi(this);
  setFixedSize(ClientWidth, ClientHeight);
  const std::string file = CoverPictureFile(dataFolder.toStdString());
  if (!file.empty()) FSkinPicture = FPicture.load(QString::fromStdString(file));
  // Covers both a missing skin file and one that fails to load, so there is a picture in either
  // case.
  if (!FSkinPicture) FPicture = BuiltInPicture(ClientWidth, ClientHeight);
  FUi->imgCover->setPixmap(FPicture);
  // With no screen reported the window keeps its default position.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
  FTimer.setInterval(TimerInterval);
  connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  FTimer.start();
}

TfrmCover::~TfrmCover() = default;

// Positions are in pixels and partly fixed: at 399 by 239 the strip starts at 239 * 3 / 5 = 143
// and ends at 189.
QPixmap TfrmCover::BuiltInPicture(int width, int height) {
  const TCoverTexts texts = CoverTexts(GlobalObject().AppName(), GlobalObject().AppVersion());
  QPixmap picture(width, height);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x2b, 0x4c, 0x9b));
  sky.setColorAt(1, QColor(0x0e, 0x1b, 0x3d));
  painter.fillRect(picture.rect(), sky);
  // A strip of film frames across the lower part of the picture.
  const int stripTop = height * 3 / 5;
  painter.fillRect(0, stripTop, width, 46, QColor(0x11, 0x11, 0x11));
  for (int x = 6; x < width; x += 18) {
    painter.fillRect(x, stripTop + 4, 9, 6, QColor(0xdd, 0xdd, 0xdd));
    painter.fillRect(x, stripTop + 36, 9, 6, QColor(0xdd, 0xdd, 0xdd));
  }
  // At width 399 this draws six frames, at x = 10 to 320, with hues 0 to 200 in steps of 40; the
  // next, at 382, would not fit.
  for (int x = 10, i = 0; x + 50 < width; x += 62, ++i)
    painter.fillRect(x, stripTop + 14, 52, 18, QColor::fromHsv((i * 40) % 360, 120, 230));
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPixelSize(28);
  title.setBold(true);
  painter.setFont(title);
  painter.drawText(QRect(0, 36, width, 40), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(texts.Title));
  QFont version = title;
  version.setPixelSize(15);
  version.setBold(false);
  painter.setFont(version);
  painter.drawText(QRect(0, 82, width, 24), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(texts.Version));
  return picture;
}

void TfrmCover::TimerTick() {
  // The QPointer turns null if the main window is destroyed, so the test never touches a dead
  // object.
  if (FMainWindow && FMainWindow->isVisible()) {
    FTimer.stop();
    close();
  }
}

}  // namespace marvo
