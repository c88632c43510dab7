#pragma once

// The modal helpers of the windows (message boxes, the open-file dialog, opening an address with the
// desktop) go through these functions, so that tests can answer them without a blocking dialog or a
// browser. By default they show the real thing.

#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace marvo::ui {

using TMessageHook =
    std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text)>;
using TOpenFilesHook = std::function<QStringList(QWidget *parent, const QStringList &filters)>;
using TOpenUrlHook = std::function<bool(const QUrl &url)>;

// A modal box with one OK button.
void ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text);
// The open dialog: several existing files, the first filter chosen; empty when cancelled.
QStringList GetOpenFileNames(QWidget *parent, const QStringList &filters);
// Asks the desktop to open a folder or web address; no command line is built from it.
bool OpenUrl(const QUrl &url);

// Replace the real helper; an empty hook restores it.
void SetMessageHook(TMessageHook hook);
void SetOpenFilesHook(TOpenFilesHook hook);
void SetOpenUrlHook(TOpenUrlHook hook);

}  // namespace marvo::ui
