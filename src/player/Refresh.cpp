// The refresh handling of the event thread: shows each picture when its time has come, schedules
// the next refresh, and hands the display its frames: the pictures as the decoder thread converted
// them ahead (converted here again after a resize), or the waveform.

#include "player/Playback.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr int PictureWaitMs = 1;
// While paused or after the last picture no picture comes soon; looking every millisecond would
// only burn the processor.
constexpr int IdlePictureWaitMs = 10;
constexpr int WaveformIntervalMs = 40;
constexpr int NothingToShowMs = 100;
constexpr int DefaultAreaWidth = 640;
constexpr int DefaultAreaHeight = 480;
// The decoder thread converted the picture ahead: showing it costs only the hand-over, so the event
// thread drops it only when the picture after it is due as well. A picture a timer wake-up late by
// a little more than one step is shown, and the next one is on time again, where dropping it would
// leave a gap of two steps.
constexpr double ReadyPictureLateSteps = 2;

}  // namespace

void TPlayback::RefreshDisplay() {
  if (HasVideo()) {
    TVideoPipeline::TQueued queued;
    if (!FVideo.Peek(queued)) {
      Schedule(FPaused || FReader.InputEnded() || HasCoverPicture() ? IdlePictureWaitMs : PictureWaitMs);
      return;
    }
    const double pts = queued.Pts;
    const int64_t now = WallMicroseconds();
    FCurrentPts = pts;
    FCurrentPtsTime = now;
    if (queued.Droppable && FVideo.DropIfLate(pts, ReadyPictureLateSteps * queued.Duration)) {
      // Late by the time the display came to it (a slow display): dropped.
      FTiming.LastFramePts = pts;
      FVideo.Drop();
      Schedule(PictureWaitMs);
      return;
    }
    FVideo.Shown();
    if (FPaused) {
      // A picture that comes while paused (after a seek) is shown at once; playing resumes timed
      // from it, as if the pause had begun with it.
      FTiming.FrameTimer = static_cast<double>(now) / 1000000.0;
      FTiming.LastFramePts = pts;
      FPausedAt = now;
      Schedule(IdlePictureWaitMs);
    } else {
      const double delay = FrameDelay(FTiming, pts, HasAudio(), MasterClock(), WallSeconds());
      Schedule(FrameDelayMs(delay));
    }
    // The decoder thread converted the picture ahead for the area it knew, so that it is shown at
    // its instant, not a conversion later; the slot is free for the next one at once.
    std::shared_ptr<TDisplayFrame> ready;
    FVideo.Take(FShownPicture.get(), ready);
    FShownPts = pts;
    FSubtitles.Expire(pts);
    if (!FDisplayOpen) OpenDisplay();
    // A resize since, or picture subtitles to blend into the decoded planes: converted here.
    if (ready && FDisplay && !ShowsWaveform() && !FSubtitles.PictureSubtitles() &&
        TAreaSize{ready->AreaWidth, ready->AreaHeight} == TAreaSize{FAreaWidth, FAreaHeight}) {
      Present(std::move(ready), pts);
    } else {
      FSubtitles.BlendDue(FShownPicture.get(), pts);
      ShowPicture();
    }
  } else if (HasAudio()) {
    Schedule(WaveformIntervalMs);
    ShowPicture();
  } else {
    Schedule(NothingToShowMs);
  }
}

void TPlayback::SetScreenSize(int width, int height) {
  FScreenWidth = width;
  FScreenHeight = height;
  if (width > 0 && height > 0) {
    SetArea({width, height});
    FDisplayOpen = true;
  }
}

TAreaSize TPlayback::ChosenArea() const {
  if (FScreenWidth > 0 && FScreenHeight > 0) return {FScreenWidth, FScreenHeight};
  // The pipeline's size is set before its thread starts and stays 0 without video; the reader's
  // stream choice is the read thread's to change, so it is not asked here.
  if (FVideo.Width() > 0 && FVideo.Height() > 0) return {FVideo.Width(), FVideo.Height()};
  return {DefaultAreaWidth, DefaultAreaHeight};
}

TAreaSize TPlayback::PictureArea() const {
  const TAreaSize area = FSharedArea.load();
  return area.Width > 0 ? area : ChosenArea();
}

void TPlayback::OpenDisplay() {
  SetArea(ChosenArea());
  FDisplayOpen = true;
}

void TPlayback::SetArea(TAreaSize area) {
  FAreaWidth = area.Width;
  FAreaHeight = area.Height;
  FSharedArea = area;
}

void TPlayback::ShowPicture() {
  if (!FDisplayOpen) OpenDisplay();
  if (!FDisplay) return;
  if (ShowsWaveform())
    DrawWaveformPicture();
  else if (HasVideo() && FShownPicture->data[0])
    DrawVideoPicture(FShownPicture.get(), FShownPts);
}

void TPlayback::DrawVideoPicture(AVFrame *stored, double pts) {
  std::shared_ptr<TDisplayFrame> frame;
  const TDisplayConverter::TResult result =
      FConverter.Convert(stored, pts, FVideo.Turn(), FVideo.StreamAspect(), {FAreaWidth, FAreaHeight}, frame);
  if (result == TDisplayConverter::TResult::Failed) Log(ltError, MsgConversionContext);
  if (result != TDisplayConverter::TResult::Made) return;
  Present(std::move(frame), pts);
}

void TPlayback::Present(std::shared_ptr<TDisplayFrame> frame, double pts) {
  FSubtitles.DrawText(frame->Picture, FVideo.Width(), FVideo.Height(), pts);
  Hand(std::move(frame));
}

void TPlayback::DrawWaveformPicture() {
  if (FAreaWidth <= 0 || FAreaHeight <= 0) return;
  std::shared_ptr<TDisplayFrame> frame = FFramePool->Take();
  if (frame->Picture.Width() != FAreaWidth || frame->Picture.Height() != FAreaHeight)
    frame->Picture.SetSize(FAreaWidth, FAreaHeight);
  FAudio.DrawWaveform(frame->Picture, FWaveformStart, FPaused);
  frame->Left = 0;
  frame->Top = 0;
  frame->Pts = AudioClock();
  Hand(std::move(frame));
}

void TPlayback::Hand(std::shared_ptr<TDisplayFrame> frame) {
  frame->AreaWidth = FAreaWidth;
  frame->AreaHeight = FAreaHeight;
  frame->MasterClock = MasterClock();
  FDisplay->ShowFrame(std::move(frame));
}

}  // namespace marvo
