/*
 * Shows what a media file contains: one group for the picture, one for the sound, and a row for
 * each stream. When the dialog is shown it empties the fields, opens FSourceFile with a probe that
 * lives just for that call, and fills the fields from the probe's facts. A file that cannot be
 * opened therefore leaves the fields empty and brings up a message.
 */
#include "gui/dialogs/TfrmFileInfo.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <climits>

#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "gui/dialogs/UiSeams.h"
#include "probe/CustomAVProbe.h"
#include "probe/ProbeTexts.h"
#include "probe/StreamFacts.h"
#include "probe/StreamStatistics.h"
#include "ui_TfrmFileInfo.h"

namespace marvo {

namespace {

// Wider than the original's 407x453, with the picture and sound groups side by side and the list of
// every stream under them: still within a 1080-line screen at a scale of 2.
constexpr int ClientWidth = 720;
constexpr int ClientHeight = 470;
constexpr size_t LongestWholeName = 45;
constexpr size_t KeptNameStart = 40;

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

QString TfrmFileInfo::BitRateText(const TShownBitRate &rate) {
  // Zero or less stands for a rate that could not be found.
  if (rate.BitsPerSecond <= 0) return tr("未知");
  const QString units = Q(BitRateUnits(rate.BitsPerSecond));
  return rate.Average ? tr("%1 (平均)").arg(units) : units;
}

QString TfrmFileInfo::KindText(int kind) {
  switch (static_cast<TStreamFacts::TKind>(kind)) {
    case TStreamFacts::TKind::Video:
      return tr("视频");
    case TStreamFacts::TKind::Cover:
      return tr("封面");
    case TStreamFacts::TKind::Audio:
      return tr("音频");
    case TStreamFacts::TKind::Subtitle:
      return tr("字幕");
    default:
      return tr("其他");
  }
}

TfrmFileInfo::TfrmFileInfo(QWidget *parent, const TThemeSource *themes)
    : TThemedDialog(parent, themes), FUi(std::make_unique<Ui::TfrmFileInfo>()) {
  FUi->setupUi(this);
  FixClientSize(ClientWidth, ClientHeight);
  // findChildren also reaches the fields nested inside the groups, so a line edit added to the
  // form gets the same background.
  for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->setBackgroundRole(QPalette::ToolTipBase);
  FUi->twStreams->setHeaderLabels(
      {"#", tr("类型"), tr("编码"), tr("画面"), tr("速率"), tr("比特率"), tr("语言和标题")});
  connect(FUi->btn1, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmFileInfo::~TfrmFileInfo() = default;

void TfrmFileInfo::showEvent(QShowEvent *event) {
  // The facts are in place before the base class handles the event; a spontaneous show, such as a
  // restore from minimised, does not read the file again.
  if (!event->spontaneous()) ShowFacts();
  TThemedDialog::showEvent(event);
}

void TfrmFileInfo::ClearFacts() {
  FUi->lblSourceName->clear();
  FUi->lblFileLength->clear();
  // Blanks whatever line edits the form has, so the second ShowFacts can skip fields that do not
  // apply without leaving an earlier file's values there.
  for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->clear();
  FUi->lblContainer->clear();
  // Removes the rows but keeps the column headings.
  FUi->twStreams->clear();
}

void TfrmFileInfo::ShowFacts() {
  ClearFacts();
  if (FSourceFile.empty()) return;
  TCustomAVProbe probe;
  QString failure;
  // LoadFile reports trouble by returning false or by throwing EAVProbeError; either way the text
  // lands in `failure`. Other exceptions pass through.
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
  const TFormatInfo format = probe.GetFormatInfo();
  FUi->lblFileLength->setText(Q(LengthText(format.Duration)));
  FUi->lblContainer->setText(Q(ContainerText(probe.FormatName(), FormatLongName(probe))));
  const std::vector<TStreamFacts> streams = StreamFactsOf(probe);
  const int64_t fileSize = probe::GetFileSize(FSourceFile);

  // The groups show the first picture (a cover only when there is no other) and the first sound.
  const TStreamFacts *picture = nullptr;
  const TStreamFacts *sound = nullptr;
  // A cover gives way to the first real video, and later videos change nothing: for cover, video
  // A, video B, `picture` goes from the cover to A and stays there. The pointers lead into
  // `streams`, which must not change while they are in use.
  for (const TStreamFacts &stream : streams) {
    if (stream.Kind == TStreamFacts::TKind::Video && (!picture || picture->Kind == TStreamFacts::TKind::Cover))
      picture = &stream;
    if (stream.Kind == TStreamFacts::TKind::Cover && !picture) picture = &stream;
    if (stream.Kind == TStreamFacts::TKind::Audio && !sound) sound = &stream;
  }
  if (picture) {
    const bool cover = picture->Kind == TStreamFacts::TKind::Cover;
    FUi->edtFormat->setText(cover ? tr("%1 (封面)").arg(Q(CodecText(*picture))) : Q(CodecText(*picture)));
    FUi->edtResloution->setText(Q(PictureSizeText(*picture)));
    // A cover is one picture: it has no rate, no frames and no bit rate of its own.
    if (!cover) {
      // The rate is capped before the cast because ShownBitRate takes an int: 3000000000 becomes
      // 2147483647 instead of turning negative.
      const TShownBitRate rate = ShownBitRate(static_cast<int>(std::min<int64_t>(picture->BitRate, INT_MAX)),
                                              format.BitRate, fileSize, format.Duration);
      FUi->edtBitRate->setText(BitRateText(rate));
      FUi->edtFrameRate->setText(Q(FrameRateText(picture->FrameRateNum, picture->FrameRateDen)));
      const int64_t frames = TotalFrames(picture->FrameRateNum, picture->FrameRateDen, format.Duration);
      // A negative count means that it could not be worked out, and the field stays blank.
      FUi->edtTotalFrame->setText(frames >= 0 ? QString::number(frames) : QString());
    }
  }
  if (sound) {
    FUi->edtAudioForamt->setText(Q(CodecText(*sound)));
    // The third argument is true when the file has no moving picture, that is, no picture at all
    // or just a cover.
    FUi->edtAudioBitRate->setText(BitRateText(ShownAudioBitRate(
        static_cast<int>(std::min<int64_t>(sound->BitRate, INT_MAX)), sound->AverageBitRate,
        !picture || picture->Kind == TStreamFacts::TKind::Cover, format.BitRate, fileSize, format.Duration)));
    FUi->edtSampleRate->setText(QString::number(sound->SampleRate));
    FUi->edtChannel->setText(QString::number(sound->Channels));
  }
  for (const TStreamFacts &stream : streams) {
    // The stream's own rate comes first, then its average, marked as such. With neither the cell
    // stays empty, unlike the groups above, which say that the rate is unknown.
    const QString bitRate = stream.BitRate > 0          ? Q(BitRateUnits(stream.BitRate))
                            : stream.AverageBitRate > 0 ? tr("%1 (平均)").arg(Q(BitRateUnits(stream.AverageBitRate)))
                                                        : QString();
    // Creating the item with the tree as its parent adds the row and gives the tree ownership. The
    // texts follow the order of the headings set in the constructor.
    auto *row = new QTreeWidgetItem(
        FUi->twStreams, {QString::number(stream.Index), KindText(static_cast<int>(stream.Kind)), Q(CodecText(stream)),
                         Q(PictureSizeText(stream)), Q(StreamRateText(stream)), bitRate, Q(LanguageAndTitle(stream))});
    // The codec, and in column 6 the language and title, can be longer than their columns, so the
    // tooltip repeats the full text.
    row->setToolTip(2, row->text(2));
    row->setToolTip(6, row->text(6));
  }
  // Comes after the rows are added, since the widths are taken from their contents.
  for (int column = 0; column < FUi->twStreams->columnCount(); ++column) FUi->twStreams->resizeColumnToContents(column);
}

}  // namespace marvo
