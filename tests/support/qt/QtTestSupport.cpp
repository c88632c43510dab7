/*
 * Keeps window tests away from the user's settings and desktop by redirecting environment
 * variables to a temporary folder and answering UI hooks from a recorder's fields.
 */
#include "support/qt/QtTestSupport.h"

#include <cstdlib>

#include "gui/dialogs/UiSeams.h"

namespace marvo::test {

namespace {

// Created on first use and shared by all later calls; its destructor runs at program exit.
QTemporaryDir &Home() {
  static QTemporaryDir home;
  return home;
}

}  // namespace

void UseScratchHome() {
  const QByteArray path = Home().path().toUtf8();
  setenv("HOME", path.constData(), 1);
  setenv("MARVO_CONFIG_DIR", (path + "/config").constData(), 1);
}

QString ScratchHome() {
  return Home().path();
}

// The hooks capture this, so they must not outlive the recorder.
TUiRecorder::TUiRecorder() {
  ui::SetMessageHook([this](QWidget *, QMessageBox::Icon icon, const QString &caption, const QString &text) {
    Messages.push_back({icon, caption, text});
  });
  ui::SetOpenFilesHook([this](QWidget *, const QStringList &filters) {
    ++OpenDialogs;
    LastFilters = filters;
    if (FilesToPick.empty()) return QStringList();
    const QStringList files = FilesToPick.front();
    FilesToPick.erase(FilesToPick.begin());
    return files;
  });
  ui::SetOpenUrlHook([this](const QUrl &url) {
    OpenedUrls.push_back(url);
    return OpenUrlWorks;
  });
}

// Clears the hooks without restoring earlier ones, so recorders must not overlap.
TUiRecorder::~TUiRecorder() {
  ui::SetMessageHook({});
  ui::SetOpenFilesHook({});
  ui::SetOpenUrlHook({});
}

}  // namespace marvo::test
