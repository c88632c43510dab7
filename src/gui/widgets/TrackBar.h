#pragma once

#include <QSlider>
#include <cstdint>

namespace marvo {

// The track bar under a player: its maximum is its width in pixels, the played part shows as a
// selection band, and the user's moves become seek requests. A drag scrubs while it moves (the
// player paces those seeks) and seeks exactly when the button is released; clicks on the groove,
// the keys and the wheel seek at once. Positions that the program sets never seek.
class TTrackBar : public QSlider {
  Q_OBJECT

 public:
  explicit TTrackBar(QWidget *parent = nullptr);

  // A file of `durationUs` opened: ticks every 5 positions, the selection and the slider at the
  // start. Without a known length (0 for a still picture, negative when unknown) the bar shows no
  // slider and does not seek.
  void SetUp(int64_t durationUs);
  // Back to the start: no selection, the slider at 0.
  void Reset();
  // The playback reached `positionUs`: the band grows to it and, when the bar follows playback, the
  // slider moves there too. While the user holds the slider a following bar stays where it is.
  void ShowPlayed(int64_t positionUs);

  void SetFollowsPlayback(bool follows) { FFollowsPlayback = follows; }
  bool SliderVisible() const { return FSliderVisible; }
  int SelStart() const { return FSelStart; }
  int SelEnd() const { return FSelEnd; }
  int64_t DurationUs() const { return FDurationUs; }
  // Where the slider is drawn now, in the bar's coordinates.
  QRect SliderRect() const;

 signals:
  void SeekRequested(int64_t positionUs);
  // The thumb is being dragged to `positionUs`.
  void ScrubRequested(int64_t positionUs);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void UserAction(int action);
  void RequestSeek(int position);

  int64_t FDurationUs = 0;
  int FSelStart = 0;
  int FSelEnd = 0;
  bool FSliderVisible = true;
  bool FFollowsPlayback = true;
};

}  // namespace marvo
