#include "gui/dialogs/TfrmTrim.h"

#include <QFocusEvent>
#include <QHideEvent>
#include <QLayout>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include "app/FileFacts.h"
#include "app/GlobalUnit.h"
#include "app/SettingsKeys.h"
#include "common/Paths.h"
#include "gui/dialogs/UiSeams.h"
#include "gui/widgets/PlayerPanel.h"
#include "gui/widgets/TrackBar.h"
#include "player/FFPlayer.h"
#include "ui_TfrmTrim.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 586;
constexpr int ClientHeight = 428;
constexpr size_t LongestWholeName = 50;
constexpr size_t KeptNameStart = 44;
// Six digits shown as HH:MM:SS; the separators are not part of the time, unfilled places are blank.
const QString TimeMask = "00:00:00; ";

QString Q(const std::string &text) {
  return QString::fromStdString(text);
}

// The six characters of a time field without its separators, blanks kept in their places.
std::string FieldDigits(const QLineEdit *edit) {
  const QString shown = edit->displayText();
  std::string digits;
  for (int place : {0, 1, 3, 4, 6, 7}) digits += place < shown.size() ? shown.at(place).toLatin1() : ' ';
  return digits;
}

void SetFieldDigits(QLineEdit *edit, const std::string &digits) {
  if (digits.empty()) return edit->clear();
  const QString text = Q(digits);
  edit->setText(text.left(2) + ":" + text.mid(2, 2) + ":" + text.mid(4, 2));
}

}  // namespace

TfrmTrim::TfrmTrim(QWidget *parent, const TThemeSource *themes, TMainThreadDispatcher &dispatcher)
    : TThemedDialog(parent, themes),
      FUi(std::make_unique<Ui::TfrmTrim>()),
      FPlayer(std::make_unique<TFFPlayer>(dispatcher)) {
  FUi->setupUi(this);
  // The picture takes what the dialog grows by; the time fields keep their size.
  MakeResizable(ClientWidth, ClientHeight, settings::TrimDialogSize, FUi->imgPreview);
  FUi->imgbtnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  FUi->imgbtnpause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  for (QLineEdit *edit : {FUi->maskedtStartTime, FUi->maskedtEndTime, FUi->maskedtLength}) edit->setInputMask(TimeMask);
  FUi->maskedtStartTime->installEventFilter(this);
  FUi->maskedtEndTime->installEventFilter(this);

  FPlayer->OnFileOpen = [this](TFFPlayer &, int64_t duration, int, int, int &screenWidth, int &screenHeight) {
    FileOpened(duration, screenWidth, screenHeight);
  };
  FPlayer->OnOpenFinished = [this](TFFPlayer &, bool opened) { OpenFinished(opened); };
  FPlayer->OnPosition = [this](TFFPlayer &, int64_t position) { PositionReported(position); };
  connect(FUi->imgPreview, &TPlayerPanel::AreaResized, this,
          [this](int width, int height) { FPlayer->SetDisplaySize(width, height); });
  connect(FUi->trcPreview, &TTrackBar::SeekRequested, this, &TfrmTrim::SeekTo);
  connect(FUi->trcPreview, &TTrackBar::ScrubRequested, this, [this](int64_t position) { FPlayer->Scrub(position); });
  connect(FUi->imgbtnPlay, &QToolButton::clicked, this, &TfrmTrim::PlayClicked);
  connect(FUi->imgbtnpause, &QToolButton::clicked, this, &TfrmTrim::PauseClicked);
  connect(FUi->btnReset, &QPushButton::clicked, this, &TfrmTrim::ResetClicked);
  connect(FUi->btnDefault, &QPushButton::clicked, this, &TfrmTrim::ResetClicked);
  connect(FUi->btnOk, &QPushButton::clicked, this, &TfrmTrim::OkClicked);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTrim::~TfrmTrim() = default;

TPlayerPanel *TfrmTrim::PreviewPanel() const {
  return FUi->imgPreview;
}

TTrackBar *TfrmTrim::TrackBar() const {
  return FUi->trcPreview;
}

QLineEdit *TfrmTrim::Edit(TTimeField field) const {
  return field == TTimeField::Start ? FUi->maskedtStartTime : FUi->maskedtEndTime;
}

// The dialog is modal by the time it is shown (the window opens it with open()); only then does the
// player start opening the file, which ends in OpenFinished.
void TfrmTrim::showEvent(QShowEvent *event) {
  if (!event->spontaneous()) {
    Clear();
    if (FRecord) StartOpen();
  }
  TThemedDialog::showEvent(event);
}

// However the dialog goes (OK, Cancel, Escape, the close box), its playback ends with it; an open
// still under way is cancelled quietly, and the dialog can be shown again at once.
void TfrmTrim::hideEvent(QHideEvent *event) {
  if (!event->spontaneous()) {
    FOpening = false;
    FPlayer->Stop();
    FUi->imgPreview->Clear();
  }
  TThemedDialog::hideEvent(event);
}

// Nothing of the previous file stays: its times, its names, its track.
void TfrmTrim::Clear() {
  FRules.Clear();
  ShowTimes("", "", "");
  FUi->lblSourceName->clear();
  FUi->lblSourceName->setToolTip(QString());
  FUi->lblPTS->clear();
  FUi->lblLength->clear();
  FUi->trcPreview->SetUp(0);
  FUi->trcPreview->setTickPosition(QSlider::NoTicks);
  FUi->trcPreview->setEnabled(false);
  FUi->imgbtnPlay->setEnabled(false);
  FUi->imgbtnpause->setEnabled(false);
  FUi->imgPreview->Clear();
  FEnded = false;
}

void TfrmTrim::StartOpen() {
  // The panel and the track bar get their sizes before the player asks for them.
  if (layout()) layout()->activate();
  const bool loaded = TFFPlayer::LibrariesLoaded() || FPlayer->LoadLibraries(ExecutableFolder() + "LibAV");
  FOpening = loaded && FPlayer->Open(FRecord->SourceFile, FUi->imgPreview);
  if (!FOpening) OpenFailed();
}

void TfrmTrim::OpenFinished(bool opened) {
  if (!FOpening || !isVisible() || !FRecord) return;
  FOpening = false;
  if (!opened) return OpenFailed();
  const std::string &file = FRecord->SourceFile;
  FUi->lblSourceName->setText(Q(ShortenedPath(file, LongestWholeName, KeptNameStart)));
  FUi->lblSourceName->setToolTip(Q(file));
  FUi->trcPreview->setEnabled(FRules.SourceDurationMs() > 0);
  FUi->imgbtnpause->setEnabled(true);
  std::string start, end, length;
  FRules.Load(*FRecord, start, end, length);
  ShowTimes(start, end, length);
}

void TfrmTrim::OpenFailed() {
  const QString text =
      tr("无法打开文件:%1").arg(Q(FRecord->SourceFile)) + "\n" + Q(FPlayer->LastErrorMessage()).trimmed();
  // Told from the main loop, so that the message has the shown dialog to belong to; a dialog
  // closed meanwhile tells nothing.
  QTimer::singleShot(0, this, [this, text] {
    if (isVisible()) ui::ShowMessage(this, QMessageBox::Warning, Q(GlobalObject().AppName()), text);
  });
}

void TfrmTrim::FileOpened(int64_t durationUs, int &screenWidth, int &screenHeight) {
  screenWidth = FUi->imgPreview->width();
  screenHeight = FUi->imgPreview->height();
  FRules.SourceOpened(durationUs);
  FUi->lblLength->setText(Q(FormatClock(NearestSecond(durationUs))));
  FUi->lblPTS->setText("0.0");
  FUi->trcPreview->SetUp(durationUs);
}

void TfrmTrim::PositionReported(int64_t positionUs) {
  FUi->lblPTS->setText(Q(FormatClock(NearestSecond(positionUs))));
  FUi->trcPreview->ShowPlayed(positionUs);
  // The player stays on the last picture at the end; Play is what the user reaches for then.
  const int64_t durationUs = FUi->trcPreview->DurationUs();
  if (!FEnded && durationUs > 0 && positionUs >= durationUs) {
    FEnded = true;
    FUi->imgbtnPlay->setEnabled(true);
    FUi->imgbtnpause->setEnabled(false);
  }
}

// A seek from the end plays on from the new place: the buttons say it plays again.
void TfrmTrim::SeekTo(int64_t positionUs) {
  FPlayer->Seek(positionUs);
  if (!FEnded) return;
  FEnded = false;
  const bool paused = FPlayer->Paused();
  FUi->imgbtnPlay->setEnabled(paused);
  FUi->imgbtnpause->setEnabled(!paused);
}

bool TfrmTrim::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusOut && !FWarning) {
    // The focus leaves with the window (another window or a warning box came up): the field was
    // not left.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      const TTimeField field = watched == FUi->maskedtStartTime ? TTimeField::Start : TTimeField::End;
      // Checked after the focus change is complete: a warning box must not open in the middle of
      // it, and a click on OK that moved the focus is answered by OK's own check.
      QTimer::singleShot(0, this, [this, field] {
        if (isVisible()) FieldLeft(field);
      });
    }
  }
  return TThemedDialog::eventFilter(watched, event);
}

void TfrmTrim::FieldLeft(TTimeField field) {
  if (!FRules.HasSource()) return;
  const std::string text = FieldDigits(Edit(field));
  std::string &checked = FCheckedText[static_cast<int>(field)];
  if (text == checked) return;
  checked = text;
  const TTimeFieldCheck check = field == TTimeField::Start ? FRules.LeaveStart(text) : FRules.LeaveEnd(text);
  if (check.LengthChanged) SetFieldDigits(FUi->maskedtLength, check.LengthText);
  if (!check.Message.empty()) return Refuse(check);
  // A time taken shows its picture, so the user sees where the part begins or ends.
  const int64_t chosenMs = field == TTimeField::Start ? FRules.TrimStart() : FRules.TrimEnd();
  if (FPlayer->Playing() && chosenMs >= 0 && chosenMs <= FRules.SourceDurationMs()) SeekTo(chosenMs * 1000);
}

void TfrmTrim::Refuse(const TTimeFieldCheck &check) {
  QLineEdit *edit = Edit(check.Field);
  FWarning = true;
  ui::ShowMessage(this, QMessageBox::Warning, "Warning", Q(check.Message));
  FWarning = false;
  SetFieldDigits(edit, check.FieldText);
  FCheckedText[static_cast<int>(check.Field)] = check.FieldText;
  edit->setFocus(Qt::OtherFocusReason);
}

void TfrmTrim::ShowTimes(const std::string &start, const std::string &end, const std::string &length) {
  SetFieldDigits(FUi->maskedtStartTime, start);
  SetFieldDigits(FUi->maskedtEndTime, end);
  SetFieldDigits(FUi->maskedtLength, length);
  MarkFieldsChecked();
}

void TfrmTrim::MarkFieldsChecked() {
  for (TTimeField field : {TTimeField::Start, TTimeField::End})
    FCheckedText[static_cast<int>(field)] = FieldDigits(Edit(field));
}

void TfrmTrim::ResetClicked() {
  if (!FRecord) return;
  std::string start, end, length;
  FRules.Reset(*FRecord, start, end, length);
  // Without an opened source there are no times to show, only the record to clear.
  if (FRules.HasSource()) ShowTimes(start, end, length);
  FUi->maskedtStartTime->setFocus(Qt::OtherFocusReason);
}

void TfrmTrim::OkClicked() {
  // OK checks both fields itself; a check still queued from leaving a field has nothing left to do.
  MarkFieldsChecked();
  if (FRecord) {
    const TTimeFieldCheck check =
        FRules.Accept(FieldDigits(FUi->maskedtStartTime), FieldDigits(FUi->maskedtEndTime), *FRecord);
    if (!check.Message.empty()) return Refuse(check);
  }
  accept();
}

void TfrmTrim::PlayClicked() {
  // After the end the part is played again from its start (the file's start without a trim).
  if (FEnded) {
    const int64_t startMs = FRules.TrimStart();
    FPlayer->Seek(startMs > 0 && startMs < FRules.SourceDurationMs() ? startMs * 1000 : 0);
    FEnded = false;
  }
  FPlayer->Resume();
  FUi->imgbtnPlay->setEnabled(false);
  FUi->imgbtnpause->setEnabled(true);
}

void TfrmTrim::PauseClicked() {
  FPlayer->Pause();
  FUi->imgbtnpause->setEnabled(false);
  FUi->imgbtnPlay->setEnabled(true);
}

}  // namespace marvo
