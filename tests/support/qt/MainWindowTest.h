#pragma once

// What the tests of the main window share: the program's one dispatcher, a recorder of the modal
// helpers for each test, and the window under test, opened the way a start of the program opens it.
// A test class derives from this instead of QObject and makes and deletes the members in its own
// initTestCase/init/cleanup, since what each test case needs around them differs.

#include <QApplication>
#include <QObject>
#include <memory>

#include "gui/QtDispatcher.h"
#include "gui/TfrmMain.h"
#include "support/qt/QtTestSupport.h"

namespace marvo::test {

class TMainWindowTest : public QObject {
 protected:
  TQtDispatcher *FDispatcher = nullptr;
  std::unique_ptr<TUiRecorder> FRecorder;
  std::unique_ptr<TfrmMain> FWindow;

  // Shows a new window and lets it lay itself out once, as the program's start does.
  TfrmMain &OpenWindow() {
    FWindow = std::make_unique<TfrmMain>(*FDispatcher);
    FWindow->show();
    QApplication::processEvents();
    return *FWindow;
  }

  template <typename T>
  T *Find(const char *name) {
    return FindChild<T>(FWindow.get(), name);
  }
};

}  // namespace marvo::test
