#pragma once

// What the program asks of the desktop session around a batch: a yes/no question, powering the
// computer off, a desktop notification. Tests replace each with a fake (never powering anything
// off); by default they do the real thing.

#include <QString>
#include <functional>

class QWidget;

namespace marvo::ui {

using TAskHook = std::function<bool(QWidget *parent, const QString &caption, const QString &text)>;
// Answers an empty text when the power-off was accepted, else why it was refused.
using TPowerOffHook = std::function<QString()>;
using TNotifyHook = std::function<void(const QString &summary, const QString &body)>;

// A modal question with Yes and No; true for Yes.
bool Ask(QWidget *parent, const QString &caption, const QString &text);
// Asks logind over the system bus to power the computer off (polkit may ask the user). Empty when
// accepted; otherwise the reason (no system bus, no logind, no right).
QString PowerOff();
// A desktop notification through the freedesktop notification service on the session bus; nothing
// happens without one. Never waits for an answer.
void Notify(const QString &summary, const QString &body);

// Replace the real helper; an empty hook restores it.
void SetAskHook(TAskHook hook);
void SetPowerOffHook(TPowerOffHook hook);
void SetNotifyHook(TNotifyHook hook);

}  // namespace marvo::ui
