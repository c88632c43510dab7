#pragma once

#include <QImage>
#include <QMargins>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/Bitmap.h"
#include "gui/dialogs/ThemedDialog.h"

namespace Ui {
class TfrmProgress;
}

namespace marvo {

class TFrameCapture;
struct TSnapshotResult;

// One progress report of the running task, as the progress window shows it.
struct TProgressReport {
  int Task = 0;       // 1-based among the batch's tasks
  int TaskCount = 0;  // of the batch
  int CurrentMs = 0;
  int TotalMs = -1;  // <= 0: unknown
  int64_t Size = 0;  // bytes written
  std::string Output;
  std::optional<double> Speed;  // times real time
  std::optional<int64_t> TaskLeftMs;
  std::optional<int64_t> BatchLeftMs;
};

// The window a batch runs under: the running task's current picture, its figures and percentage,
// Pause, Resume and Cancel, the snapshot button and the after-finish choices. It stays in front of
// the main window while a batch runs, which takes no input meanwhile but its close, without a
// nested event loop: the batch goes on in the main loop. Closing it by any
// means but CloseAtEnd asks for the batch to stop (StopRequested).
class TfrmProgress : public TThemedDialog {
  Q_OBJECT

 public:
  // The frames come from `frames`, which must outlive the window.
  TfrmProgress(QWidget *parent, const TThemeSource *themes, const TFrameCapture &frames);
  ~TfrmProgress() override;

  // Shows the window for a new batch (application-modal) and returns at once.
  void Begin();
  void ShowReport(const TProgressReport &report);
  // The running task finished: the bar goes to 100.
  void TaskFinished();
  // The batch ended: closes without asking for a stop.
  void CloseAtEnd();

  bool ShutDownWhenDone() const;
  bool OpenFolderWhenDone() const;

  // The preview's picture: the latest frame, cropped as the running row is, fitted into 372 x 210
  // on sky blue.
  QImage PreviewPicture() const;
  // What the window says about the last snapshot (empty before one in this batch).
  QString SnapshotStatus() const;
  // The running row's crop in source pixels: the preview shows what its output will contain.
  void SetCrop(const QMargins &crop);
  // The running source's picture shape as shown (width / height; 0: its pixels are square): a DVD's
  // 720 x 576 pictures of 16:9 are drawn 16:9.
  void SetDisplayAspect(float aspect);
  // Saves the switched-on snapshot pictures, numbered after the earlier ones, and says beside the
  // button where they went; tells the user what went wrong.
  void TakeSnapshot();

 signals:
  void PauseRequested();
  void ResumeRequested();
  void StopRequested();

 public:
  void done(int result) override;

 private:
  void Pause();
  void Resume();
  void Repaint();
  void ClearFigures();
  void ShowSnapshotSaved(const TSnapshotResult &result);

  std::unique_ptr<Ui::TfrmProgress> FUi;
  const TFrameCapture &FFrames;
  QTimer FTimer;
  TBitmap FShown;  // the frame last taken from the capture
  QMargins FCrop;
  float FDisplayAspect = 0;
  bool FEnding = false;
  QString FSnapshotStatus;  // the whole text; the label may show it shortened
};

// The frame, less `crop` (source pixels; ignored when it leaves nothing), fitted into the preview
// area on its sky-blue background. `displayAspect` > 0 is the whole frame's shape as shown (its
// pixels are not square): the picture is drawn in that shape.
QImage FittedPreview(const TBitmap &frame, const QMargins &crop = QMargins(), float displayAspect = 0);

}  // namespace marvo
