#include "gui/dialogs/SessionSeams.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMessageBox>
#include <QRect>
#include <QStringList>
#include <QVariantMap>

namespace marvo::ui {

namespace {

TAskHook &AskHook() {
  static TAskHook hook;
  return hook;
}

TPowerOffHook &PowerOffHook() {
  static TPowerOffHook hook;
  return hook;
}

TNotifyHook &NotifyHook() {
  static TNotifyHook hook;
  return hook;
}

constexpr char NotificationService[] = "org.freedesktop.Notifications";

}  // namespace

bool Ask(QWidget *parent, const QString &caption, const QString &text) {
  if (AskHook()) return AskHook()(parent, caption, text);
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // Asked right after the window came up, Qt may still take the window for unplaced and put the
  // box in the middle of the screen: it goes over the middle of the window that asks.
  if (parent) {
    box.adjustSize();
    QRect frame = box.frameGeometry();
    frame.moveCenter(parent->window()->frameGeometry().center());
    box.move(frame.topLeft());
  }
  return box.exec() == QMessageBox::Yes;
}

QString PowerOff() {
  if (PowerOffHook()) return PowerOffHook()();
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return QCoreApplication::translate("SessionSeams", "没有系统总线 (D-Bus)。");
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "PowerOff");
  // Interactive: polkit may ask the user for the right instead of refusing outright.
  call << true;
  const QDBusMessage reply = bus.call(call);
  if (reply.type() == QDBusMessage::ErrorMessage) return reply.errorMessage();
  return QString();
}

void Notify(const QString &summary, const QString &body) {
  if (NotifyHook()) return NotifyHook()(summary, body);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(NotificationService)) return;
  QDBusMessage call = QDBusMessage::createMethodCall(NotificationService, "/org/freedesktop/Notifications",
                                                     NotificationService, "Notify");
  call << QCoreApplication::applicationName() << 0u << QString("marvovideoconverter") << summary << body
       << QStringList() << QVariantMap() << -1;
  bus.asyncCall(call);
}

void SetAskHook(TAskHook hook) {
  AskHook() = std::move(hook);
}

void SetPowerOffHook(TPowerOffHook hook) {
  PowerOffHook() = std::move(hook);
}

void SetNotifyHook(TNotifyHook hook) {
  NotifyHook() = std::move(hook);
}

}  // namespace marvo::ui
