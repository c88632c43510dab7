#include "gui/OneWindow.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <utility>

#include "app/SourceUrls.h"

namespace marvo {

namespace {

// A window busy with a long step still answers within this, and a start that waits longer
// opens its own window instead.
constexpr int HandOverTimeoutMs = 10000;

QStringList Absolute(const QStringList &files) {
  QStringList absolute;
  // Addresses go as they are: the window decodes file URLs and refuses the others.
  for (const QString &file : files)
    absolute << (IsUrlName(file.toStdString()) ? file : QFileInfo(file).absoluteFilePath());
  return absolute;
}

}  // namespace

TOneWindow::TOneWindow() = default;

TOneWindow::~TOneWindow() {
  if (!FOwnsName) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(OneWindowPath);
  bus.unregisterService(OneWindowService);
}

bool TOneWindow::Claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object is there before the name, so a start that finds the name finds the object too.
  if (!bus.registerObject(OneWindowPath, this, QDBusConnection::ExportScriptableSlots)) return false;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
      OneWindowService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  FOwnsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
  if (!FOwnsName) bus.unregisterObject(OneWindowPath);
  return FOwnsName;
}

bool TOneWindow::HandedToRunningWindow(const QStringList &files) {
  if (!QDBusConnection::sessionBus().isConnected() || Claim()) return false;
  QString error;
  if (SendToRunningWindow(files, &error)) return true;
  QTextStream(stderr) << "marvovideoconverter: the running window did not take the files (" << error
                      << "); opening another window\n";
  return false;
}

void TOneWindow::SetReceiver(QWidget *window, TReceiver receiver) {
  FWindow = window;
  FReceiver = std::move(receiver);
  if (!FWaiting.isEmpty()) Deliver(std::exchange(FWaiting, {}));
}

void TOneWindow::Open(const QStringList &files) {
  if (calledFromDBus()) {
    // The session bus lets in only this user's processes; the check keeps that so on a bus set
    // up otherwise, since the files are opened with this user's rights.
    const QDBusReply<uint> caller = connection().interface()->serviceUid(message().service());
    if (!caller.isValid() || caller.value() != getuid()) {
      sendErrorReply(QDBusError::AccessDenied, "only the user of the window may hand it files");
      return;
    }
    for (const QString &file : files) {
      if (!QDir::isAbsolutePath(file) && !IsUrlName(file.toStdString())) {
        sendErrorReply(QDBusError::InvalidArgs, "not an absolute path: " + file);
        return;
      }
    }
  }
  if (!Deliver(files) && calledFromDBus())
    // The later start opens a window of its own with them instead of losing them with this one.
    sendErrorReply(QDBusError::Failed, "the window is closing");
}

bool TOneWindow::Deliver(const QStringList &files) {
  if (!FReceiver) {
    FWaiting << files;
    return true;
  }
  // The window a receiver was set for is gone: nothing may reach it any more.
  if (!FWindow) return false;
  if (!FReceiver(files)) return false;
  if (FWindow->isMinimized()) FWindow->showNormal();
  FWindow->raise();
  FWindow->activateWindow();
  return true;
}

bool SendToRunningWindow(const QStringList &files, QString *error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (error) *error = bus.lastError().message();
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(OneWindowService, OneWindowPath, OneWindowInterface, "Open");
  call << Absolute(files);
  const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  if (error) *error = reply.errorMessage();
  return false;
}

}  // namespace marvo
