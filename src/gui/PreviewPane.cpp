#include "gui/PreviewPane.h"

#include <QLabel>
#include <QStyle>
#include <QTimer>

#include "common/ClockText.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "gui/widgets/PlayerPanel.h"
#include "gui/widgets/TrackBar.h"
#include "player/FFPlayer.h"
#include "ui_PreviewPane.h"

namespace marvo {

namespace {

constexpr int EndCheckIntervalMs = 500;
const QString StoppedTime = "00:00:00";

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

}  // namespace

TPreviewPane::TPreviewPane(TMainThreadDispatcher &dispatcher, THost host, QWidget *parent)
    : QGroupBox(parent),
      FUi(std::make_unique<Ui::TPreviewPane>()),
      FHost(std::move(host)),
      FEndCheck(new QTimer(this)),
      FPlayer(std::make_unique<TFFPlayer>(dispatcher)) {
  FUi->setupUi(this);
  FStatus = new QLabel(this);
  FStatus->setObjectName("lblStatus");
  FStatus->setWordWrap(true);
  // A long reason wraps inside the pane rather than widening it.
  FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FStatus->hide();
  FUi->layPane->addWidget(FStatus);
  FUi->imgbtnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  FUi->imgbtnPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  FUi->imgbtnStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  FEndCheck->setObjectName("tmr1");
  FEndCheck->setInterval(EndCheckIntervalMs);

  FPlayer->OnFileOpen = [this](TFFPlayer &, int64_t duration, int frameWidth, int frameHeight, int &screenWidth,
                               int &screenHeight) {
    FileOpened(duration, frameWidth, frameHeight, screenWidth, screenHeight);
  };
  FPlayer->OnOpenFinished = [this](TFFPlayer &, bool opened) { OpenFinished(opened); };
  FPlayer->OnPosition = [this](TFFPlayer &, int64_t position) { PositionReported(position); };
  FPlayer->OnLog = [this](TFFPlayer &, TLogType type, const std::string &message) {
    if (type == ltError) ++FLoggedErrors;
    Log(Q(message));
  };
  // What cannot be shown of a file that plays (a damaged picture, a subtitle file that is not text).
  FPlayer->OnStatus = [this](TFFPlayer &, const std::string &message) { ShowStatus(Q(message)); };
  connect(FUi->pan1, &TPlayerPanel::AreaResized, this,
          [this](int width, int height) { FPlayer->SetDisplaySize(width, height); });
  connect(FUi->trcPreview, &TTrackBar::SeekRequested, this, [this](int64_t position) { FPlayer->Seek(position); });
  connect(FUi->trcPreview, &TTrackBar::ScrubRequested, this, [this](int64_t position) { FPlayer->Scrub(position); });
  connect(FUi->imgbtnPlay, &QToolButton::clicked, this, &TPreviewPane::PlayPreview);
  connect(FUi->imgbtnPause, &QToolButton::clicked, this, &TPreviewPane::PausePreview);
  connect(FUi->imgbtnStop, &QToolButton::clicked, this, &TPreviewPane::StopPreview);
  connect(FEndCheck, &QTimer::timeout, this, &TPreviewPane::CheckEnd);
  ShowState();
}

TPreviewPane::~TPreviewPane() = default;

TPlayerPanel *TPreviewPane::Panel() const {
  return FUi->pan1;
}

TTrackBar *TPreviewPane::TrackBar() const {
  return FUi->trcPreview;
}

void TPreviewPane::SetUp() {
  LoadLibraries();
}

bool TPreviewPane::LoadLibraries() {
  if (TFFPlayer::LibrariesLoaded()) return true;
  // The player logs the loader's reason to the memo itself; the memo is behind the list, so the
  // pane says it too.
  if (FPlayer->LoadLibraries(ExecutableFolder() + "LibAV")) return true;
  ShowStatus(Q(FPlayer->LastErrorMessage()));
  return false;
}

void TPreviewPane::Reset() {
  FPlayAfterAdding = false;
  // A window shown again (a theme change hides and shows it) keeps a preview that plays.
  if (FPlayer->Playing()) return;
  FStopped = true;
  FPaused = false;
  ShowState();
}

// The buttons and the track bar as the state says.
void TPreviewPane::ShowState() {
  FUi->imgbtnPlay->setEnabled(FStopped || FPaused);
  FUi->imgbtnPause->setEnabled(!FStopped && !FPaused);
  // A file that takes long to open can be given up with Stop.
  FUi->imgbtnStop->setEnabled(!FStopped || FOpening);
  FUi->trcPreview->setEnabled(!FStopped && FUi->trcPreview->DurationUs() > 0);
}

void TPreviewPane::PlayPreview() {
  if (FPaused) {
    FPaused = false;
    FStopped = false;
    FPlayer->Resume();
    ShowState();
    return;
  }
  if (!LoadLibraries()) return;
  if (FHost.RowCount() == 0) {
    FPlayAfterAdding = true;
    FHost.AddFiles();
    return;
  }
  int row = FHost.SelectedRow();
  if (row < 0) {
    row = 0;
    FHost.SelectRow(row);
  }
  FEarlierError = FPlayer->LastErrorMessage();
  FLoggedErrors = 0;
  // The file opens in the background and OpenFinished goes on; meanwhile Stop gives it up and
  // another Play replaces it.
  ShowStatus(QString());
  FPlayingFile = FHost.SourceFile(row);
  FOpening = FPlayer->Open(FPlayingFile, FUi->pan1);
  if (!FOpening) return OpenFailed();
  ShowState();
}

void TPreviewPane::OpenFinished(bool opened) {
  if (!FOpening) return;
  FOpening = false;
  if (!opened) return OpenFailed();
  FStopped = false;
  FPaused = false;
  FEndCheck->start();
  ShowState();
}

void TPreviewPane::OpenFailed() {
  FOpening = false;
  // The pane stays stopped and the memo says why. The player keeps the reason, or has logged it
  // (then the kept reason may be an older one).
  const std::string reason = FPlayer->LastErrorMessage();
  if (!reason.empty() && (reason != FEarlierError || FLoggedErrors == 0) && reason != FLastLogged) Log(Q(reason));
  ShowStatus(Q(reason.empty() ? FLastLogged : reason));
  FStopped = false;  // so that the stop below resets the pane
  StopPreview();
}

void TPreviewPane::PausePreview() {
  if (FPaused || FStopped) return;
  FPlayer->Pause();
  FPaused = true;
  ShowState();
}

void TPreviewPane::StopPreview() {
  if (FStopped && !FOpening) return;
  FOpening = false;
  FPlayer->Stop();
  FEndCheck->stop();
  FStopped = true;
  FPaused = false;
  FPlayingFile.clear();
  FUi->trcPreview->Reset();
  FUi->lblTime->setText(StoppedTime);
  FUi->lblPTS->setText(StoppedTime);
  FUi->pan1->Clear();
  ShowState();
}

void TPreviewPane::Log(const QString &line) {
  FLastLogged = line.toStdString();
  FHost.Log(line);
}

QString TPreviewPane::StatusText() const {
  return FStatus->isVisibleTo(const_cast<TPreviewPane *>(this)) ? FStatus->text() : QString();
}

void TPreviewPane::ShowStatus(const QString &text) {
  FStatus->setText(text);
  FStatus->setToolTip(text);
  FStatus->setVisible(!text.isEmpty());
}

void TPreviewPane::FilesAdded() {
  if (!FPlayAfterAdding || FHost.RowCount() == 0) return;
  FPlayAfterAdding = false;
  PlayPreview();
}

void TPreviewPane::FileOpened(int64_t durationUs, int frameWidth, int frameHeight, int &screenWidth,
                              int &screenHeight) {
  Log(Q(FPlayer->Probe().GetFileInfoText()));
  Log(Q(Format("duration: %f, frame size: %dx%d", durationUs / 1000000.0, frameWidth, frameHeight)));
  screenWidth = FUi->pan1->width();
  screenHeight = FUi->pan1->height();
  FUi->lblPTS->setText(Q(FormatClock(NearestSecond(durationUs))));
  FUi->trcPreview->SetUp(durationUs);
}

void TPreviewPane::PositionReported(int64_t positionUs) {
  FUi->trcPreview->ShowPlayed(positionUs);
  FUi->lblTime->setText(Q(FormatClock(NearestSecond(positionUs))));
}

// The playback reached the end of the track: the preview stops by itself. The file is still the
// selected one, so its length stays shown.
void TPreviewPane::CheckEnd() {
  const TTrackBar *track = FUi->trcPreview;
  if (track->maximum() <= 0 || track->SelEnd() != track->maximum()) return;
  const QString length = FUi->lblPTS->text();
  StopPreview();
  FUi->lblPTS->setText(length);
}

}  // namespace marvo
