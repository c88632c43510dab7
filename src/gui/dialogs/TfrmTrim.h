#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/SourceFileRecord.h"
#include "app/TrimRules.h"
#include "common/MainThreadDispatcher.h"
#include "gui/dialogs/ThemedDialog.h"

class QLineEdit;

namespace Ui {
class TfrmTrim;
}

namespace marvo {

class TFFPlayer;
class TPlayerPanel;
class TTrackBar;

// Chooses the part of a source that is converted: a start and an end time typed as HH:MM:SS while
// the file plays in the dialog's own player. OK writes the start and the length, in milliseconds,
// into the row's record; Reset clears them at once.
class TfrmTrim : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmTrim(QWidget *parent, const TThemeSource *themes, TMainThreadDispatcher &dispatcher);
  ~TfrmTrim() override;

  // A copy of the row edited when the dialog is shown next; none shows nothing and OK writes
  // nothing. OK and Reset write into the copy, which the owner reads back with Record() and hands
  // to the row it came from.
  void SetRecord(std::optional<TlvFilesRecord> record) { FRecord = std::move(record); }
  const std::optional<TlvFilesRecord> &Record() const { return FRecord; }

  TFFPlayer &FFPlayer() { return *FPlayer; }
  TPlayerPanel *PreviewPanel() const;
  TTrackBar *TrackBar() const;
  const TTrimRules &Rules() const { return FRules; }
  // The player is opening the row's file; the dialog is up and answers meanwhile.
  bool Opening() const { return FOpening; }
  // The playback reached the end; Play starts it again.
  bool Ended() const { return FEnded; }

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Clear();
  void StartOpen();
  void OpenFinished(bool opened);
  void OpenFailed();
  void FileOpened(int64_t durationUs, int &screenWidth, int &screenHeight);
  void PositionReported(int64_t positionUs);
  void SeekTo(int64_t positionUs);
  void FieldLeft(TTimeField field);
  // Warns about a refused time; the field shows its reset text and gets the focus back.
  void Refuse(const TTimeFieldCheck &check);
  void ShowTimes(const std::string &start, const std::string &end, const std::string &length);
  void MarkFieldsChecked();
  void ResetClicked();
  void OkClicked();
  void PlayClicked();
  void PauseClicked();
  QLineEdit *Edit(TTimeField field) const;

  std::unique_ptr<Ui::TfrmTrim> FUi;
  TTrimRules FRules;
  std::optional<TlvFilesRecord> FRecord;
  // What each time field held when it was last checked (or filled): leaving a field unchanged, or
  // the focus moving to a warning box, does not check it again.
  std::string FCheckedText[2];
  bool FWarning = false;
  bool FOpening = false;
  // The playback reached the end of the file and shows its last picture.
  bool FEnded = false;
  // Declared last, so destroyed first: the playback stops before anything its handlers touch goes.
  std::unique_ptr<TFFPlayer> FPlayer;
};

}  // namespace marvo
