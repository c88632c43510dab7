#include "gui/dialogs/TfrmProgress.h"
#include "gui/dialogs/FolderWarning.h"

#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/ProgressFigures.h"
#include "app/Snapshots.h"
#include "common/ClockText.h"
#include "common/FitRect.h"
#include "gui/dialogs/UiSeams.h"
#include "ui_TfrmProgress.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 408;
constexpr int ClientHeight = 453;
constexpr int PreviewWidth = 372;
constexpr int PreviewHeight = 210;
constexpr int RepaintMs = 100;
const QColor SkyBlue(0xA6, 0xCA, 0xF0);

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

// A view of the bitmap's pixels; valid while the bitmap lives unchanged.
QImage ImageOf(const TBitmap &bitmap) {
  return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(), QImage::Format_BGR888);
}

TBitmap BitmapOf(const QImage &image) {
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  TBitmap bitmap(bgr.width(), bgr.height());
  for (int y = 0; y < bgr.height(); ++y) std::copy_n(bgr.constScanLine(y), bitmap.BytesPerLine(), bitmap.ScanLine(y));
  return bitmap;
}

}  // namespace

QImage FittedPreview(const TBitmap &frame, const QMargins &crop, float displayAspect) {
  QImage picture(PreviewWidth, PreviewHeight, QImage::Format_RGB888);
  picture.fill(SkyBlue);
  if (frame.Empty()) return picture;
  QRect kept = QRect(0, 0, frame.Width(), frame.Height()).marginsRemoved(crop);
  if (kept.width() < 2 || kept.height() < 2) kept = QRect(0, 0, frame.Width(), frame.Height());
  // Each pixel is as wide as the shown shape makes it: the kept part is fitted in its shown width.
  const double pixelWidth =
      displayAspect > 0 ? static_cast<double>(displayAspect) * frame.Height() / frame.Width() : 1.0;
  const int shownWidth = std::max(1, static_cast<int>(std::lround(kept.width() * pixelWidth)));
  const TFitRect fit = FitRect(shownWidth, kept.height(), PreviewWidth, PreviewHeight);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(fit.Left, fit.Top, fit.Width, fit.Height), ImageOf(frame), kept);
  return picture;
}

TfrmProgress::TfrmProgress(QWidget *parent, const TThemeSource *themes, const TFrameCapture &frames)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmProgress>()), FFrames(frames) {
  FUi->setupUi(this);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  FixClientSize(ClientWidth, ClientHeight);
  FUi->imgbtnSnap->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  FUi->progbarFile->setRange(0, 100);
  // The snapshot line keeps its place while it is empty: the window does not change size under
  // the user's hand at the first snapshot.
  FUi->lblSnapshot->setMinimumHeight(FUi->lblSnapshot->fontMetrics().height());
  FTimer.setInterval(RepaintMs);
  connect(&FTimer, &QTimer::timeout, this, &TfrmProgress::Repaint);
  connect(FUi->btnPause, &QPushButton::clicked, this, &TfrmProgress::Pause);
  connect(FUi->btnResume, &QPushButton::clicked, this, &TfrmProgress::Resume);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->imgbtnSnap, &QToolButton::clicked, this, &TfrmProgress::TakeSnapshot);
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::ClearFigures() {
  for (QLabel *label :
       {FUi->lblTime, FUi->lblLength, FUi->lblSize, FUi->lblProgress, FUi->lblOutput, FUi->lblSpeed, FUi->lblLeft})
    label->clear();
}

void TfrmProgress::Begin() {
  ClearFigures();
  FUi->lblSnapshot->clear();
  FUi->lblSnapshot->setToolTip(QString());
  FSnapshotStatus.clear();
  // The folder is opened by default every time; powering off must be chosen anew only once.
  FUi->ckOpen->setChecked(true);
  FUi->btnPause->setEnabled(true);
  FUi->btnResume->setEnabled(false);
  FShown = TBitmap();
  FUi->imgPreview->setPixmap(QPixmap::fromImage(FittedPreview(FShown)));
  FUi->progbarFile->setValue(0);
  FUi->progbarFile->setTextVisible(true);
  FEnding = false;
  // Not modal: a modal window would keep the main window's close box from reaching it, and closing
  // the program during a batch must ask. The main window takes no other input while a batch runs.
  setWindowModality(Qt::NonModal);
  show();
  FTimer.start();
}

void TfrmProgress::ShowReport(const TProgressReport &report) {
  const std::optional<int> percent = ProgressPercent(report.CurrentMs, report.TotalMs);
  // Without a known length there is no percentage: the bar shows none rather than a wrong one.
  FUi->progbarFile->setValue(percent.value_or(0));
  FUi->progbarFile->setTextVisible(percent.has_value());
  FUi->lblTime->setText(QString::number(report.CurrentMs / 1000) + " Second");
  FUi->lblLength->setText(report.TotalMs > 0 ? QString::number(report.TotalMs / 1000) + " Second" : QString());
  FUi->lblSize->setText(QString::number(report.Size / 1000) + " kb");
  FUi->lblProgress->setText(QString("[%1/%2]").arg(report.Task).arg(report.TaskCount));
  // The shortened name can still be wider than the window's fixed label (wide characters): what does
  // not fit is elided in the middle, and the whole path is in the tool tip.
  const QString output = Q(ShortOutputName(report.Output));
  FUi->lblOutput->setText(
      FUi->lblOutput->fontMetrics().elidedText(output, Qt::ElideMiddle, FUi->lblOutput->contentsRect().width()));
  FUi->lblOutput->setToolTip(Q(report.Output));
  FUi->lblSpeed->setText(report.Speed ? QString("%1x").arg(*report.Speed, 0, 'f', 1) : QString());
  if (report.TaskLeftMs && report.BatchLeftMs)
    // Rounded up: a file with work left never reads 0:00:00.
    FUi->lblLeft->setText(tr("本文件 %1，全部 %2")
                              .arg(Q(FormatClock((*report.TaskLeftMs + 999) / 1000)),
                                   Q(FormatClock((*report.BatchLeftMs + 999) / 1000))));
  else
    FUi->lblLeft->clear();
}

void TfrmProgress::TaskFinished() {
  FUi->progbarFile->setTextVisible(true);
  FUi->progbarFile->setValue(100);
}

void TfrmProgress::CloseAtEnd() {
  FEnding = true;
  if (isVisible()) accept();
  FTimer.stop();
}

void TfrmProgress::done(int result) {
  FTimer.stop();
  const bool askStop = !FEnding;
  FEnding = false;
  TThemedDialog::done(result);
  if (askStop) emit StopRequested();
}

bool TfrmProgress::ShutDownWhenDone() const {
  return FUi->ckShutDown->isChecked();
}

bool TfrmProgress::OpenFolderWhenDone() const {
  return FUi->ckOpen->isChecked();
}

void TfrmProgress::Pause() {
  emit PauseRequested();
  FUi->btnPause->setEnabled(false);
  FUi->btnResume->setEnabled(true);
}

void TfrmProgress::Resume() {
  emit ResumeRequested();
  FUi->btnPause->setEnabled(true);
  FUi->btnResume->setEnabled(false);
}

void TfrmProgress::Repaint() {
  if (!FFrames.Latest(FShown)) return;
  FUi->imgPreview->setPixmap(QPixmap::fromImage(FittedPreview(FShown, FCrop, FDisplayAspect)));
}

QImage TfrmProgress::PreviewPicture() const {
  return FittedPreview(FShown, FCrop, FDisplayAspect);
}

QString TfrmProgress::SnapshotStatus() const {
  return FSnapshotStatus;
}

void TfrmProgress::SetCrop(const QMargins &crop) {
  FCrop = crop;
}

void TfrmProgress::SetDisplayAspect(float aspect) {
  FDisplayAspect = aspect > 0 ? aspect : 0;
}

// Beside the snapshot button: which snapshot it was and the folder, the files in the tool tip.
void TfrmProgress::ShowSnapshotSaved(const TSnapshotResult &result) {
  QLabel *label = FUi->lblSnapshot;
  FSnapshotStatus.clear();
  if (result.Written.empty()) return label->clear();
  QString folder = Q(result.Folder);
  if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  const QString text = tr("快照 %1 已保存到 %2").arg(result.Number);
  FSnapshotStatus = text.arg(folder);
  // What does not fit is the start of the folder's path: the number and the folder's own name stay.
  const QFontMetrics metrics = label->fontMetrics();
  const int room = label->contentsRect().width() - metrics.horizontalAdvance(text.arg(QString()));
  label->setText(text.arg(metrics.elidedText(folder, Qt::ElideLeft, std::max(0, room))));
  QStringList files;
  for (const std::string &path : result.Written) files << Q(path);
  label->setToolTip(files.join('\n'));
}

void TfrmProgress::TakeSnapshot() {
  TBitmap full;
  if (!FFrames.Latest(full)) {
    ui::ShowMessage(this, QMessageBox::Information, Q(GlobalObject().AppName()),
                    tr("还没有转换出画面，没有保存快照。"));
    return;
  }
  // The small picture is the preview as it shows the same frame.
  const TBitmap small = BitmapOf(FittedPreview(full, FCrop, FDisplayAspect));
  TIniFile settings(GlobalObject().SettingsFile());
  try {
    const TSnapshotResult result = WriteSnapshots(full, small, settings);
    if (!result.Warning.empty()) ShowFolderWarning(this, result.Warning);
    ShowSnapshotSaved(result);
  } catch (const std::exception &e) {
    ui::ShowMessage(this, QMessageBox::Critical, Q(GlobalObject().AppName()), Q(e.what()));
  }
}

}  // namespace marvo
