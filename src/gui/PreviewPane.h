#pragma once

#include <QGroupBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/MainThreadDispatcher.h"

class QLabel;
class QTimer;

namespace Ui {
class TPreviewPane;
}

namespace marvo {

class TFFPlayer;
class TPlayerPanel;
class TTrackBar;

// The main window's preview: plays the selected source of the list with sound into a black panel,
// with play, pause and stop, the time and the length, and a track bar that follows the playback
// and seeks. The window tells it about its list through the host's calls.
class TPreviewPane : public QGroupBox {
  Q_OBJECT

 public:
  struct THost {
    std::function<int()> RowCount;
    std::function<int()> SelectedRow;  // -1 when none
    std::function<void(int row)> SelectRow;
    std::function<std::string(int row)> SourceFile;
    std::function<void()> AddFiles;
    std::function<void(const QString &line)> Log;  // the window's log memo
  };

  TPreviewPane(TMainThreadDispatcher &dispatcher, THost host, QWidget *parent);
  ~TPreviewPane() override;

  // When the window is made: the player's libraries, a failure told in the log.
  void SetUp();
  // When the window is shown: stopped, unless a preview is playing now.
  void Reset();

  void PlayPreview();
  void PausePreview();
  void StopPreview();
  // Files were added to the list: a Play asked for on the empty list starts now.
  void FilesAdded();

  bool Stopped() const { return FStopped; }
  bool Paused() const { return FPaused; }
  bool PlayAfterAdding() const { return FPlayAfterAdding; }
  // A Play's file is still opening.
  bool Opening() const { return FOpening; }
  // A line under the preview the user can see: why a file does not play, why the player cannot
  // start. An empty text hides it; a new Play clears it.
  void ShowStatus(const QString &text);
  QString StatusText() const;
  // The source being opened, played or paused; empty while stopped.
  const std::string &PlayingFile() const { return FPlayingFile; }
  TFFPlayer &FFPlayer() { return *FPlayer; }
  TPlayerPanel *Panel() const;
  TTrackBar *TrackBar() const;

 private:
  bool LoadLibraries();
  void FileOpened(int64_t durationUs, int frameWidth, int frameHeight, int &screenWidth, int &screenHeight);
  void OpenFinished(bool opened);
  void OpenFailed();
  void PositionReported(int64_t positionUs);
  void CheckEnd();
  void ShowState();
  void Log(const QString &line);

  std::unique_ptr<Ui::TPreviewPane> FUi;
  THost FHost;
  QTimer *FEndCheck;
  bool FStopped = true;
  bool FPaused = false;
  bool FPlayAfterAdding = false;
  // A Play's file opens while the windows go on; meanwhile the user may press Stop or Play again.
  bool FOpening = false;
  std::string FEarlierError;  // what the player kept before the open began
  int FLoggedErrors = 0;      // error lines the player logged since the last Open began
  std::string FLastLogged;
  std::string FPlayingFile;
  QLabel *FStatus = nullptr;
  // Declared last, so destroyed first: the playback stops before anything its handlers touch goes.
  std::unique_ptr<TFFPlayer> FPlayer;
};

}  // namespace marvo
