#pragma once

// The save dialog of the windows, through a seam as the other modal helpers (UiSeams.h), so that
// tests can answer it without a blocking dialog. By default it shows the real thing.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace marvo::ui {

using TSaveFileHook = std::function<QString(QWidget *parent, const QStringList &filters, const QString &suggestedName)>;

// The save dialog: one file name (a file that exists is confirmed first), the first filter chosen,
// `suggestedName` proposed; empty when cancelled.
QString GetSaveFileName(QWidget *parent, const QStringList &filters, const QString &suggestedName);

// Replace the real helper; an empty hook restores it.
void SetSaveFileHook(TSaveFileHook hook);

}  // namespace marvo::ui
