#pragma once

// The main window's watch folder: Tools > "Watch folder...", its dialog, the job and the status
// line that shows the watch and stops it (MainWindowWatch.cpp).

#include <memory>

#include "gui/TfrmMain.h"
#include "gui/WatchFolderJob.h"

class QLabel;
class QPushButton;

namespace marvo {

struct TfrmMain::TWatchPart {
  QAction *Command = nullptr;  // opens the dialog, or stops the watch that runs
  QLabel *Status = nullptr;
  QPushButton *StopButton = nullptr;
  TfrmWatchFolder *Dialog = nullptr;
  std::unique_ptr<TWatchFolderJob> Job;
  int SettleMs = 5000;
};

}  // namespace marvo
