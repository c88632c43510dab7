#include "gui/dialogs/TfrmFileInfo.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "gui/dialogs/UiSeams.h"
#include "probe/CustomAVProbe.h"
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

TfrmFileInfo::TfrmFileInfo(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmFileInfo>()) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->setBackgroundRole(QPalette::ToolTipBase);
  connect(FUi->btn1, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmFileInfo::~TfrmFileInfo() = default;

void TfrmFileInfo::showEvent(QShowEvent *event) {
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
  QString failure;
  try {
    if (!probe.LoadFile(FSourceFile)) failure = Q(probe.LastError());
  } catch (const EAVProbeError &error) {
    failure = Q(error.what());
  }
  if (!failure.isEmpty()) {
    // Told once the dialog is up, so that the message has a window to belong to.
    const QString text = tr("无法打开文件:%1").arg(Q(FSourceFile)) + "\n" + failure.trimmed();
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
    FUi->edtBitRate->setText(QString::number(video.BitRate));
    FUi->edtFrameRate->setText(QString::number(video.FrameRateNum));
    FUi->edtTotalFrame->setText(QString::number(video.FrameRateDen));
  }
  if (probe.IsAudioStream(probe.FirstAudioStream())) {
    const TAudioStreamInfo audio = probe.GetAudioInfo(probe.FirstAudioStream());
    FUi->edtAudioBitRate->setText(QString::number(audio.BitRate));
    FUi->edtSampleRate->setText(QString::number(audio.SampleRate));
    FUi->edtChannel->setText(QString::number(audio.Channels));
    FUi->edtAudioForamt->setText(Q(AudioCodecFromInfoText(probe.GetFileInfoText())));
  }
}

}  // namespace marvo
