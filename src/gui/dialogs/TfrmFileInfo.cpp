/*
 * Fills a dialog with the facts of one media file, read through a probe each time the dialog is
 * shown. The caller sets the path first; showEvent then runs the parameterless ShowFacts, which
 * empties the fields, opens the file and hands the loaded probe to the overload that writes the
 * fields. Since the fields start empty, a part that is skipped, such as the audio of a file
 * without an audio stream, stays blank. A failed open ends in a message posted to the event loop.
 */
#include "gui/dialogs/TfrmFileInfo.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "gui/dialogs/UiSeams.h"
#include "probe/CustomAVProbe.h"
#include "probe/ProbeTexts.h"
#include "probe/StreamStatistics.h"
#include "ui_TfrmFileInfo.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 407;
constexpr int ClientHeight = 453;
constexpr size_t LongestWholeName = 45;
constexpr size_t KeptNameStart = 40;

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

QString TfrmFileInfo::BitRateText(const TShownBitRate &rate) {
  if (rate.BitsPerSecond <= 0) return tr("未知");
  // A rate of 128000 reads "128000", or "128000 (平均)" when Average is set; zero and negative rates
  // have already returned above.
  return rate.Average ? tr("%1 (平均)").arg(rate.BitsPerSecond) : QString::number(rate.BitsPerSecond);
}

TfrmFileInfo::TfrmFileInfo(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmFileInfo>()) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->setBackgroundRole(QPalette::ToolTipBase);
  connect(FUi->btn1, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmFileInfo::~TfrmFileInfo() = default;

void TfrmFileInfo::showEvent(QShowEvent *event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; they do not probe the file again.
  if (!event->spontaneous()) ShowFacts();
  TThemedDialog::showEvent(event);
}

void TfrmFileInfo::ClearFacts() {
  FUi->lblSourceName->clear();
  FUi->lblFileLength->clear();
  for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->clear();
}

void TfrmFileInfo::ShowFacts() {
  ClearFacts();
  if (FSourceFile.empty()) return;
  TCustomAVProbe probe;
  // The probe reports a failure either by returning false and setting LastError or by throwing
  // EAVProbeError; both end up in this one string.
  QString failure;
  try {
    if (!probe.LoadFile(FSourceFile)) failure = Q(probe.LastError());
  } catch (const EAVProbeError &error) {
    failure = Q(error.what());
  }
  if (!failure.isEmpty()) {
    // Told once the dialog is up, so that the message has a window to belong to.
    const QString text = tr("无法打开文件:%1").arg(Q(FSourceFile)) + "\n" + failure.trimmed();
    // The lambda holds its own copy of the text because this function has returned by the time it
    // runs. Naming the dialog as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(
        0, this, [this, text] { ui::ShowMessage(this, QMessageBox::Warning, Q(GlobalObject().AppName()), text); });
    return;
  }
  ShowFacts(probe);
}

void TfrmFileInfo::ShowFacts(const TCustomAVProbe &probe) {
  FUi->lblSourceName->setText(Q(ShortenedPath(FSourceFile, LongestWholeName, KeptNameStart)));
  FUi->lblSourceName->setToolTip(Q(FSourceFile));
  FUi->lblFileLength->setText(Q(LengthText(probe.GetFormatInfo().Duration)));
  FUi->edtFormat->setText(Q(probe.FormatName()));

  if (probe.IsVideoStream(probe.FirstVideoStream())) {
    const TVideoStreamInfo video = probe.GetVideoInfo(probe.FirstVideoStream());
    FUi->edtResloution->setText(QString("%1x%2").arg(video.Width).arg(video.Height));
    const TFormatInfo format = probe.GetFormatInfo();
    const TShownBitRate rate =
        ShownBitRate(video.BitRate, format.BitRate, probe::GetFileSize(FSourceFile), format.Duration);
    FUi->edtBitRate->setText(BitRateText(rate));
    // One number, as players and file managers show it; the frames of the whole length beside it.
    FUi->edtFrameRate->setText(Q(FrameRateText(video.FrameRateNum, video.FrameRateDen)));
    const int64_t frames = TotalFrames(video.FrameRateNum, video.FrameRateDen, format.Duration);
    // A negative count means there is no total to show and leaves the field blank; 0 is still
    // written.
    FUi->edtTotalFrame->setText(frames >= 0 ? QString::number(frames) : QString());
  }
  if (probe.IsAudioStream(probe.FirstAudioStream())) {
    const TAudioStreamInfo audio = probe.GetAudioInfo(probe.FirstAudioStream());
    const TFormatInfo format = probe.GetFormatInfo();
    FUi->edtAudioBitRate->setText(BitRateText(
        ShownAudioBitRate(audio.BitRate, TaggedBitRate(probe, probe.FirstAudioStream()), probe.VideoStreamCount() <= 0,
                          format.BitRate, probe::GetFileSize(FSourceFile), format.Duration)));
    FUi->edtSampleRate->setText(QString::number(audio.SampleRate));
    FUi->edtChannel->setText(QString::number(audio.Channels));
    FUi->edtAudioForamt->setText(Q(AudioCodecFromInfoText(probe.GetFileInfoText())));
  }
}

}  // namespace marvo
