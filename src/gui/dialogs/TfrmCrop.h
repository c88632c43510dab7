#pragma once

#include <QImage>
#include <memory>
#include <optional>

#include "app/CropMargins.h"
#include "app/CropRules.h"
#include "app/SourceFileRecord.h"
#include "gui/dialogs/ThemedDialog.h"

class QSpinBox;
class QTimer;

namespace Ui {
class TfrmCrop;
}

namespace marvo {

class TAVProbe;
class TAutoCropJob;
class TRectTracker;
struct TAutoCrop;

// Cuts margins off a source's picture: a still frame of the file with a rubber-band rectangle over
// it and four margin fields kept in step with it. OK writes the margins, in source pixels and
// even, into the row's record.
class TfrmCrop : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmCrop(QWidget *parent, const TThemeSource *themes);
  ~TfrmCrop() override;

  // A copy of the row edited when the dialog is shown next; none (no row selected) shows nothing
  // and OK writes nothing. OK writes the crop into the copy, which the owner reads back with
  // Record() and hands to the row it came from.
  void SetRecord(std::optional<TlvFilesRecord> record) { FRecord = std::move(record); }
  const std::optional<TlvFilesRecord> &Record() const { return FRecord; }

  TRectTracker *Tracker() const { return FTracker; }
  // The tracker's bounds when it covers the whole drawn picture, in the preview's coordinates.
  const TRectI &Picture() const { return FPicture; }
  // The margins shown in the four fields: source pixels of the picture as players show it.
  TMargins ShownMargins() const;
  // The picture shown in the preview.
  const QImage &Preview() const { return FPreview; }
  bool Loaded() const { return FLoaded; }

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Clear();
  bool LoadSource();
  void SetUpTimeline();
  void ShowFrameAtPosition();
  void DrawFrame();
  void ShowMargins(const TMargins &margins);
  void PreviewResized();
  // The rectangle and the fields from the crop in source pixels, on the picture as drawn now.
  void ShowSourceMargins();
  TCropScale Scale() const;
  void PlaceTracker(const TRectI &bounds);
  void TrackerDragged(TTrackerHit mode);
  void MarginChanged(TMarginSide side);
  void Reset();
  // "Auto": the black bars of the file, found by a job; the button says it is at work meanwhile.
  void AutoClicked();
  void AutoCropFound(const TAutoCrop &found);
  void StopAutoCrop();
  void TimerTick();
  void Play();
  void Pause();
  void OkClicked();
  void EnableCropping(bool enabled);

  std::unique_ptr<Ui::TfrmCrop> FUi;
  TRectTracker *FTracker;
  QTimer *FTimer;
  std::unique_ptr<TAVProbe> FProbe;
  std::unique_ptr<TAutoCropJob> FAutoCrop;
  std::optional<TlvFilesRecord> FRecord;
  QImage FPreview;
  TRectI FPicture;
  TMargins FLastMargins;
  // The crop in source pixels, which a resize of the preview keeps.
  TMargins FSourceMargins;
  int FSourceWidth = 0;
  int FSourceHeight = 0;
  int64_t FDurationUs = 0;
  TCropTimeline FTimeline;
  bool FLoaded = false;
  bool FHasVideo = false;
  bool FPreviewPaused = false;
  bool FTracking = false;
  bool FSettingUpTimeline = false;
};

}  // namespace marvo
