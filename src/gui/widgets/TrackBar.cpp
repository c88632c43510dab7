/*
 * Translates between playback time and slider positions in both directions, through TrackPosition
 * and TrackTime. Playback enters by ShowPlayed, which moves the band and perhaps the slider; the
 * user's actions enter by Qt's actionTriggered and sliderReleased signals and leave as
 * ScrubRequested or SeekRequested. setValue emits neither of those two Qt signals, so moves made
 * by the program cause no seek. Until SetUp has given a positive duration and a non-empty range,
 * requests are dropped.
 */
#include "gui/widgets/TrackBar.h"

#include <QStyleOptionSlider>
#include <QStylePainter>

#include "app/TrackScale.h"

namespace marvo {

namespace {

constexpr int TickFrequency = 5;
constexpr int BandThickness = 4;

}  // namespace

TTrackBar::TTrackBar(QWidget *parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::NoTicks);
  setRange(0, 0);
  connect(this, &QAbstractSlider::actionTriggered, this, &TTrackBar::UserAction);
  connect(this, &QAbstractSlider::sliderReleased, this, [this] { RequestSeek(value()); });
}

void TTrackBar::SetUp(int64_t durationUs) {
  FDurationUs = durationUs;
  FSliderVisible = durationUs > 0;
  FSelStart = FSelEnd = 0;
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(TickFrequency);
  setRange(0, std::max(0, width()));
  // With a width of 800 a page step is 80 positions; below 10 the division gives 0, so 1 is the
  // least.
  setPageStep(std::max(1, maximum() / 10));
  setValue(0);
  update();
}

void TTrackBar::Reset() {
  FSelStart = FSelEnd = 0;
  setValue(0);
  update();
}

void TTrackBar::ShowPlayed(int64_t positionUs) {
  // A position of 0 leaves the band as it was; Reset and SetUp are what clear it.
  if (positionUs <= 0 || FDurationUs <= 0) return;
  // A bar that does not follow playback still grows its band while the user holds the slider.
  if (FFollowsPlayback && isSliderDown()) return;
  FSelEnd = TrackPosition(positionUs, FDurationUs, maximum());
  if (FFollowsPlayback) setValue(FSelEnd);
  update();
}

// Called before the new position is taken over: sliderPosition() already holds it.
void TTrackBar::UserAction(int action) {
  if (action == QAbstractSlider::SliderNoAction) return;
  // A drag scrubs and seeks exactly on release; a move without the button down comes from the
  // wheel.
  if (action == QAbstractSlider::SliderMove && isSliderDown()) {
    if (isEnabled() && FDurationUs > 0 && maximum() > 0)
      emit ScrubRequested(TrackTime(sliderPosition(), maximum(), FDurationUs));
    return;
  }
  RequestSeek(sliderPosition());
}

void TTrackBar::RequestSeek(int position) {
  if (!isEnabled() || FDurationUs <= 0 || maximum() <= 0) return;
  emit SeekRequested(TrackTime(position, maximum(), FDurationUs));
}

QRect TTrackBar::SliderRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TTrackBar::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderGroove;
  if (tickPosition() != QSlider::NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;
  painter.drawComplexControl(QStyle::CC_Slider, option);

  if (FSelEnd > FSelStart && maximum() > 0) {
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels the groove's width less one handle, starting half a handle in.
    // With a groove of 200 from 0, a handle of 20 and a maximum of 200, position 100 maps to 90 of
    // the 180 pixel span and lands at 10 + 90 = 100.
    const int span = groove.width() - handle.width();
    const int left = groove.left() + handle.width() / 2;
    const int from = left + QStyle::sliderPositionFromValue(minimum(), maximum(), FSelStart, span);
    const int to = left + QStyle::sliderPositionFromValue(minimum(), maximum(), FSelEnd, span);
    const QRect band(from, groove.center().y() - BandThickness / 2, to - from, BandThickness);
    painter.fillRect(band, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
  }

  // Drawn last so that the handle lies over the band.
  if (FSliderVisible) {
    option.subControls = QStyle::SC_SliderHandle;
    painter.drawComplexControl(QStyle::CC_Slider, option);
  }
}

}  // namespace marvo
