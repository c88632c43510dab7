/*
 * Loads the record's source when the dialog is shown and lets the user set its crop by rectangle,
 * by fields or by a search for black bars. FSourceMargins holds the crop in source pixels; these
 * ways of editing write it and bring the fields and the rectangle into line with it. The slider
 * picks the frame: moving it seeks, decodes and draws, and the timer plays by moving the slider.
 * Hiding the dialog stops the timer and drops the probe and the search. OK writes the crop into
 * the dialog's own copy of the record, for the owner to read back.
 */
#include "gui/dialogs/TfrmCrop.h"

#include <QHideEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <array>

#include "app/AutoCrop.h"
#include "app/CropMargins.h"
#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "app/SettingsKeys.h"
#include "common/FitRect.h"
#include "gui/dialogs/AutoCropJob.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/RectTracker.h"
#include "probe/AVProbe.h"
#include "ui_TfrmCrop.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 597;
constexpr int ClientHeight = 426;
constexpr int StepIntervalMs = 500;
constexpr size_t LongestWholeName = 50;
constexpr size_t KeptNameStart = 44;
// The order matches the items put into cmbZoom in the constructor: LoadSource turns a mode into
// its index here and OkClicked turns the index back. A new mode needs the same place in both
// lists.
constexpr std::array<const char *, 4> ZoomModes = {"lbox", "cent", "full", "orig"};

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

const QColor SkyBlue(0xA6, 0xCA, 0xF0);  // around the picture

// Still pictures have a single frame: nothing to step through.
bool IsStillPicture(const std::string &formatName) {
  // The suffix test takes in names such as "png_pipe", one for each picture format.
  return formatName == "image2" || formatName.ends_with("_pipe");
}

}  // namespace

TfrmCrop::TfrmCrop(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmCrop>()), FTimer(new QTimer(this)) {
  FUi->setupUi(this);
  // The picture takes what the dialog grows by; the margin fields keep their size.
  FUi->imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The preview's resize events reach PreviewResized through eventFilter.
  FUi->imgPreview->installEventFilter(this);
  MakeResizable(ClientWidth, ClientHeight, settings::CropDialogSize, FUi->imgPreview);
  FUi->cmbZoom->addItems({tr("信箱"), tr("居中"), tr("全屏"), tr("保持原始")});
  FUi->cmbZoom->hide();
  // The tracker lies inside the preview, so its geometry and FPicture use the same coordinates.
  FTracker = new TRectTracker(FUi->imgPreview);
  FUi->btnAuto->setText(tr("自动"));
  FUi->btnAuto->setToolTip(tr("查找画面四周的黑边,并填入边距"));
  FUi->imgbtnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  FUi->imgbtnpause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  for (QSpinBox *spin : {FUi->spedUp, FUi->spedDown, FUi->spedLeft, FUi->spedRight}) {
    // Nothing can be entered until ShowMargins sets the limits of a loaded picture.
    spin->setRange(0, 0);
    // Arrows only: the fields follow the rectangle, a half-typed number would throw it about.
    spin->findChild<QLineEdit *>()->setReadOnly(true);
  }
  FTimer->setInterval(StepIntervalMs);

  connect(FTracker, &TRectTracker::Dragged, this, &TfrmCrop::TrackerDragged);
  // The side tells SourceMarginsChanged which pair of opposite margins was edited.
  connect(FUi->spedUp, &QSpinBox::valueChanged, this, [this] { MarginChanged(TMarginSide::Vertical); });
  connect(FUi->spedDown, &QSpinBox::valueChanged, this, [this] { MarginChanged(TMarginSide::Vertical); });
  connect(FUi->spedLeft, &QSpinBox::valueChanged, this, [this] { MarginChanged(TMarginSide::Horizontal); });
  connect(FUi->spedRight, &QSpinBox::valueChanged, this, [this] { MarginChanged(TMarginSide::Horizontal); });
  connect(FUi->btnReset, &QPushButton::clicked, this, &TfrmCrop::Reset);
  connect(FUi->btnDefault, &QPushButton::clicked, this, &TfrmCrop::Reset);
  connect(FUi->btnAuto, &QPushButton::clicked, this, &TfrmCrop::AutoClicked);
  // Setting the slider's range or value can emit valueChanged while the timeline is half built;
  // the flag keeps that from seeking and drawing.
  connect(FUi->trcPreview, &QSlider::valueChanged, this, [this] {
    if (!FSettingUpTimeline) ShowFrameAtPosition();
  });
  connect(FTimer, &QTimer::timeout, this, &TfrmCrop::TimerTick);
  connect(FUi->imgbtnPlay, &QToolButton::clicked, this, &TfrmCrop::Play);
  connect(FUi->imgbtnpause, &QToolButton::clicked, this, &TfrmCrop::Pause);
  connect(FUi->btnOk, &QPushButton::clicked, this, &TfrmCrop::OkClicked);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmCrop::~TfrmCrop() = default;

TMargins TfrmCrop::ShownMargins() const {
  return {FUi->spedUp->value(), FUi->spedDown->value(), FUi->spedLeft->value(), FUi->spedRight->value()};
}

void TfrmCrop::showEvent(QShowEvent *event) {
  if (!event->spontaneous()) {
    // The dialog can be shown again for another file, so the old state goes first. Without a
    // record it stays cleared, with OK disabled.
    Clear();
    // FLoaded becomes true after LoadSource has returned, so a resize that the layout causes
    // during loading is ignored by PreviewResized.
    if (FRecord) FLoaded = LoadSource();
  }
  TThemedDialog::showEvent(event);
}

// However the dialog goes (OK, Cancel, the close box), the stepping preview stops with it.
void TfrmCrop::hideEvent(QHideEvent *event) {
  if (!event->spontaneous()) {
    FTimer->stop();
    FProbe.reset();
    StopAutoCrop();
  }
  TThemedDialog::hideEvent(event);
}

// Nothing of the previous file survives: neither its picture nor its sizes.
void TfrmCrop::Clear() {
  FTimer->stop();
  FProbe.reset();
  StopAutoCrop();
  FLoaded = false;
  FHasVideo = false;
  FSourceWidth = FSourceHeight = 0;
  FDurationUs = 0;
  FPicture = {};
  FPreview = QImage();
  FUi->imgPreview->clear();
  FUi->lblSourceName->clear();
  FUi->lblPTS->clear();
  FUi->lblLength->clear();
  FSettingUpTimeline = true;
  FUi->trcPreview->setRange(0, 0);
  FSettingUpTimeline = false;
  // Also makes zero margins the starting point in FLastMargins.
  ShowMargins({});
  EnableCropping(false);
  FUi->btnOk->setEnabled(false);
}

bool TfrmCrop::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FUi->imgPreview && event->type() == QEvent::Resize) PreviewResized();
  return TThemedDialog::eventFilter(watched, event);
}

// The picture is fitted into the grown or shrunk preview; the crop stays the same part of the
// source, so the rectangle and the fields are worked out again from the source margins.
void TfrmCrop::PreviewResized() {
  const QSize area = FUi->imgPreview->size();
  if (!FLoaded || FPreview.size() == area) return;
  // A new image in the border colour is needed because DrawFrame paints just the part the picture
  // covers.
  FPreview = QImage(area, QImage::Format_RGB32);
  FPreview.fill(SkyBlue);
  if (!FHasVideo) return FUi->imgPreview->setPixmap(QPixmap::fromImage(FPreview));
  FPicture = FitPicture(FSourceWidth, FSourceHeight, area.width(), area.height());
  ShowSourceMargins();
  // Draws the last decoded frame again at the new size, without a seek.
  DrawFrame();
}

TCropScale TfrmCrop::Scale() const {
  return {FSourceWidth, FSourceHeight, FPicture.Width, FPicture.Height};
}

// Goes from source pixels to the preview. With a picture at left 10, 480 wide, and shown margins
// of 20 left and 40 right, the rectangle starts at 10 + 20 = 30 and is 480 - 40 - 20 = 420 wide.
// TrackerMinimum keeps a very tight crop from shrinking the rectangle to nothing.
void TfrmCrop::ShowSourceMargins() {
  ShowMargins(FSourceMargins);
  const TMargins shown = PreviewMargins(FSourceMargins, FSourceWidth, FSourceHeight, FPicture.Width, FPicture.Height);
  PlaceTracker({FPicture.Left + shown.Left, FPicture.Top + shown.Top,
                std::max(TrackerMinimum, FPicture.Width - shown.Right - shown.Left),
                std::max(TrackerMinimum, FPicture.Height - shown.Bottom - shown.Top)});
}

bool TfrmCrop::LoadSource() {
  const std::string &file = FRecord->SourceFile;
  // The preview has its size for this show before the picture is fitted into it.
  if (layout()) layout()->activate();
  // A mode missing from the list gives index 4, past the end, and falls back to 0, "lbox".
  const int zoom =
      static_cast<int>(std::find(ZoomModes.begin(), ZoomModes.end(), FRecord->ZoomMode) - ZoomModes.begin());
  FUi->cmbZoom->setCurrentIndex(zoom < static_cast<int>(ZoomModes.size()) ? zoom : 0);
  FProbe = std::make_unique<TAVProbe>();
  QString failure;
  // LoadFile can fail by returning false or by throwing; both end up in `failure`.
  try {
    if (!FProbe->LoadFile(file)) failure = Q(FProbe->LastError());
  } catch (const std::exception &error) {
    failure = Q(error.what());
  }
  // A file without a video stream is no failure: it loads with a plain preview and without
  // cropping.
  if (failure.isEmpty() && FProbe->VideoStreamCount() > 0) {
    // The stream's own size: a picture that failed to decode has none.
    const TVideoStreamInfo video = FProbe->GetVideoInfo(FProbe->FirstVideoStream());
    FSourceWidth = video.Width;
    FSourceHeight = video.Height;
    if (FSourceWidth <= 0 || FSourceHeight <= 0) failure = tr("视频流没有图像尺寸。");
  }
  // The dialog stays open after a failure, but OK keeps the disabled state that Clear gave it.
  if (!failure.isEmpty()) {
    FProbe.reset();
    const QString text = tr("无法打开文件:%1").arg(Q(file)) + "\n" + failure.trimmed();
    // Told once the dialog is up, so that the message has a window to belong to.
    QTimer::singleShot(
        0, this, [this, text] { ui::ShowMessage(this, QMessageBox::Warning, Q(GlobalObject().AppName()), text); });
    return false;
  }

  FUi->lblSourceName->setText(Q(ShortenedPath(file, LongestWholeName, KeptNameStart)));
  FUi->lblSourceName->setToolTip(Q(file));
  // In microseconds; TimerTick divides by 1000000 to get seconds.
  FDurationUs = FProbe->GetFormatInfo().Duration;
  FUi->lblLength->setText(Q(LengthText(FDurationUs)));
  FPreview = QImage(FUi->imgPreview->size(), QImage::Format_RGB32);
  FPreview.fill(SkyBlue);
  FHasVideo = FProbe->VideoStreamCount() > 0;
  // Comes before the first frame is shown, since ShowFrameAtPosition multiplies the slider's
  // position by FTimeline.TimeStep.
  SetUpTimeline();
  FUi->btnOk->setEnabled(true);
  if (!FHasVideo) {
    FTracker->hide();
    FUi->imgPreview->setPixmap(QPixmap::fromImage(FPreview));
    return true;
  }
  FPicture = FitPicture(FSourceWidth, FSourceHeight, FPreview.width(), FPreview.height());
  // The preview starts out playing, so Pause is the button that can be pressed.
  FPreviewPaused = false;
  FUi->imgbtnPlay->setEnabled(false);
  FUi->imgbtnpause->setEnabled(true);
  ShowFrameAtPosition();
  FSourceMargins = {FRecord->CropTop, FRecord->CropBottom, FRecord->CropLeft, FRecord->CropRight};
  ShowSourceMargins();
  FTracker->show();
  EnableCropping(true);
  // A slider without length has nowhere to step, so the timer stays off.
  if (FUi->trcPreview->maximum() > 0) FTimer->start();
  return true;
}

void TfrmCrop::EnableCropping(bool enabled) {
  FTracker->setVisible(enabled);
  FTracker->setEnabled(enabled);
  for (QWidget *control : {static_cast<QWidget *>(FUi->spedUp), static_cast<QWidget *>(FUi->spedDown),
                           static_cast<QWidget *>(FUi->spedLeft), static_cast<QWidget *>(FUi->spedRight),
                           static_cast<QWidget *>(FUi->btnReset), static_cast<QWidget *>(FUi->btnDefault),
                           static_cast<QWidget *>(FUi->btnAuto)})
    control->setEnabled(enabled);
}

void TfrmCrop::SetUpTimeline() {
  FSettingUpTimeline = true;
  QSlider *track = FUi->trcPreview;
  const bool still = IsStillPicture(FProbe->FormatName());
  track->setVisible(!still);
  FUi->imgbtnPlay->setVisible(!still);
  FUi->imgbtnpause->setVisible(!still);
  if (still) {
    // With this range the position stays 0, so the time worked out from it is 0 whatever FTimeline
    // holds from an earlier file.
    track->setRange(0, 0);
  } else {
    FTimeline = MakeCropTimeline(FDurationUs, track->width());
    track->setRange(0, FTimeline.Maximum);
    track->setTickInterval(FTimeline.TickFrequency);
    track->setSingleStep(FTimeline.LineSize);
    track->setPageStep(FTimeline.PageSize);
    // Still under the flag: LoadSource draws the first frame itself once FPicture is known.
    track->setValue(0);
  }
  FSettingUpTimeline = false;
}

void TfrmCrop::ShowFrameAtPosition() {
  if (!FProbe || !FHasVideo) return;
  const int position = FUi->trcPreview->value();
  const int64_t time = position * FTimeline.TimeStep;
  // The last position seeks to the exact duration, which whole time steps may miss; the start
  // seeks to 10 instead of 0. With a TimeStep of 40000, position 25 seeks to 1000000, one second.
  // The test for position > 0 matters when the range is 0 to 0: there 0 is also the maximum and
  // would otherwise seek to the end.
  FProbe->Seek(-1, position > 0 && position == FUi->trcPreview->maximum() ? FDurationUs : (time > 0 ? time : 10));
  FProbe->ReadFrameBitmap();
  DrawFrame();
  FUi->lblPTS->setText(Q(SecondsText(time)));
}

void TfrmCrop::DrawFrame() {
  const TBitmap &frame = FProbe->LastFrameBitmap();
  // Without a decoded frame the preview keeps what it showed before.
  if (frame.Empty()) return;
  // QImage uses the probe's pixels in place without copying them, so the frame must stay unchanged
  // until painting ends. The row length is passed because the rows are packed: a picture 3 pixels
  // wide has 9 bytes a row, where QImage would otherwise assume rows padded to 12.
  const QImage picture(frame.ScanLine(0), frame.Width(), frame.Height(), frame.Width() * 3, QImage::Format_BGR888);
  const TFitRect drawn = FitRect(frame.Width(), frame.Height(), FPreview.width(), FPreview.height());
  QPainter painter(&FPreview);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(drawn.Left, drawn.Top, drawn.Width, drawn.Height), picture);
  // The painter has to let go of FPreview before the image is turned into a pixmap.
  painter.end();
  FUi->imgPreview->setPixmap(QPixmap::fromImage(FPreview));
}

void TfrmCrop::ShowMargins(const TMargins &margins) {
  // The setters below emit valueChanged; the flag makes MarginChanged ignore them, so they are not
  // taken for edits by the user.
  FTracking = true;
  // Each field goes as far as the picture less the opposite margin allows.
  const TMargins limits = MarginLimits(margins, Scale());
  // Ranges go before values, since a spin box cuts a value to its current range: in the
  // constructor's range of 0 to 0, a margin of 120 would become 0.
  FUi->spedUp->setRange(0, limits.Top);
  FUi->spedDown->setRange(0, limits.Bottom);
  FUi->spedLeft->setRange(0, limits.Left);
  FUi->spedRight->setRange(0, limits.Right);
  FUi->spedUp->setValue(margins.Top);
  FUi->spedDown->setValue(margins.Bottom);
  FUi->spedLeft->setValue(margins.Left);
  FUi->spedRight->setValue(margins.Right);
  FTracking = false;
  // The next edit is compared with these margins in MarginChanged.
  FLastMargins = margins;
}

void TfrmCrop::PlaceTracker(const TRectI &bounds) {
  FTracker->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  FTracker->update();
}

// The tracker has already moved itself; its geometry is read back, held to the picture according
// to the part that was dragged, and turned into source margins. The rectangle is placed from that
// fit and not from the source margins, as scaling there and back could shift it under the mouse.
void TfrmCrop::TrackerDragged(TTrackerHit mode) {
  const QRect bounds = FTracker->geometry();
  const TTrackerFit fit = KeepOnPicture({bounds.x(), bounds.y(), bounds.width(), bounds.height()}, FPicture, mode);
  PlaceTracker(fit.Tracker);
  FSourceMargins = DraggedSourceMargins(fit.Margins, Scale());
  ShowMargins(FSourceMargins);
}

void TfrmCrop::MarginChanged(TMarginSide side) {
  if (FTracking || !FHasVideo) return;
  FSourceMargins = SourceMarginsChanged(FLastMargins, ShownMargins(), side, Scale());
  // Writes the fields again as well, so a value that SourceMarginsChanged corrected replaces the
  // one just entered.
  ShowSourceMargins();
}

void TfrmCrop::Reset() {
  ShowMargins({});
  FSourceMargins = {};
  // With no margins the rectangle covers the whole drawn picture.
  if (FHasVideo) PlaceTracker(FPicture);
}

void TfrmCrop::AutoClicked() {
  // A click while a search is running is ignored; a finished job is replaced by a new one.
  if (!FRecord || !FHasVideo || (FAutoCrop && FAutoCrop->Running())) return;
  FAutoCrop = std::make_unique<TAutoCropJob>();
  connect(FAutoCrop.get(), &TAutoCropJob::Finished, this, &TfrmCrop::AutoCropFound);
  FUi->btnAuto->setEnabled(false);
  FUi->btnAuto->setText(tr("正在查找..."));
  FAutoCrop->Start(FRecord->SourceFile);
}

void TfrmCrop::StopAutoCrop() {
  // Destroying the job also ends its connection to AutoCropFound. Whether the button is enabled is
  // left to EnableCropping.
  FAutoCrop.reset();
  FUi->btnAuto->setText(tr("自动"));
}

void TfrmCrop::AutoCropFound(const TAutoCrop &found) {
  FUi->btnAuto->setText(tr("自动"));
  FUi->btnAuto->setEnabled(FHasVideo);
  const QString caption = Q(GlobalObject().AppName());
  if (!found.Ok) {
    // A cancelled search ends without a message; other failures are reported.
    if (!found.Cancelled)
      ui::ShowMessage(this, QMessageBox::Warning, caption, tr("无法查找黑边:%1").arg(Q(found.Error)));
    return;
  }
  // Margins the fields cannot hold beside the rectangle's minimum size are left as they were.
  TMargins margins = SourceMarginsChanged(FSourceMargins, found.Margins, TMarginSide::Vertical, Scale());
  // Starts from the result of the vertical step, so that both pairs end up in `margins`.
  margins = SourceMarginsChanged(margins, found.Margins, TMarginSide::Horizontal, Scale());
  FSourceMargins = margins;
  ShowSourceMargins();
  if (found.Margins == TMargins{}) ui::ShowMessage(this, QMessageBox::Information, caption, tr("没有找到黑边。"));
}

void TfrmCrop::TimerTick() {
  QSlider *track = FUi->trcPreview;
  // At the end the slider goes back to the first frame and the preview pauses, so Play starts over
  // from the beginning.
  if (track->value() >= track->maximum()) {
    track->setValue(0);
    FPreviewPaused = true;
    FUi->imgbtnPlay->setEnabled(true);
    FUi->imgbtnpause->setEnabled(false);
  }
  // Pause just sets the flag; the timer stops here at its next tick.
  if (FPreviewPaused) {
    FTimer->stop();
    return;
  }
  if (track->maximum() <= 0) return;
  const int64_t seconds = FDurationUs / 1000000;
  track->setValue(track->value() + 100);
  // Adds about one second's share of the slider to the 100 above: with 60 seconds and a maximum of
  // 6000, a tick moves from 0 to 100 and then to 200. Below two seconds the whole length is added,
  // which also avoids dividing by zero, and the slider stops at its maximum.
  track->setValue(track->value() + (seconds > 1 ? track->maximum() / static_cast<int>(seconds) : track->maximum()));
}

void TfrmCrop::Play() {
  FUi->imgbtnPlay->setEnabled(false);
  FUi->imgbtnpause->setEnabled(true);
  FPreviewPaused = false;
  if (FHasVideo && FUi->trcPreview->maximum() > 0) FTimer->start();
}

void TfrmCrop::Pause() {
  FUi->imgbtnPlay->setEnabled(true);
  FUi->imgbtnpause->setEnabled(false);
  FPreviewPaused = true;
}

void TfrmCrop::OkClicked() {
  // With nothing loaded, OK closes the dialog like Cancel and leaves the record alone.
  if (!FRecord || !FLoaded) return reject();
  // The fields hold source pixels.
  TMargins source;
  if (FHasVideo) source = ShownMargins();
  // Works on a copy, so that a refused crop leaves FRecord as it was.
  TlvFilesRecord cropped = *FRecord;
  StoreCrop(source, cropped);
  // Tests the values StoreCrop wrote, not the fields: 540 above and 540 below leave nothing of a
  // picture 1080 high.
  if (FHasVideo &&
      (cropped.CropTop + cropped.CropBottom >= FSourceHeight || cropped.CropLeft + cropped.CropRight >= FSourceWidth)) {
    ui::ShowMessage(this, QMessageBox::Warning, Q(GlobalObject().AppName()), tr("这些边距不会留下任何图像。"));
    return;
  }
  const int zoom = FUi->cmbZoom->currentIndex();
  // An index outside the list, such as -1 for no selection, is stored as "lbox".
  cropped.ZoomMode = zoom >= 0 && zoom < static_cast<int>(ZoomModes.size()) ? ZoomModes[zoom] : ZoomModes[0];
  *FRecord = cropped;
  FTimer->stop();
  accept();
}

}  // namespace marvo
