// The refresh handling of the event thread: shows each picture when its time has come, schedules
// the next refresh, and turns pictures (or the waveform) into display frames.

#include "player/PictureFit.h"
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
    if (queued.Droppable && FVideo.DropIfLate(pts, queued.Duration)) {
      // Late by the time the display came to it (a slow display): dropped unconverted.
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
    // The picture moves out of the slot before it is converted, so the decoder already works on
    // the next one meanwhile.
    FVideo.Take(FShownPicture.get());
    FShownPts = pts;
    FSubtitles.Expire(pts);
    FSubtitles.BlendDue(FShownPicture.get(), pts);
    ShowPicture();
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
    FAreaWidth = width;
    FAreaHeight = height;
    FDisplayOpen = true;
  }
}

void TPlayback::OpenDisplay() {
  if (FScreenWidth > 0 && FScreenHeight > 0) {
    FAreaWidth = FScreenWidth;
    FAreaHeight = FScreenHeight;
  } else if (HasVideo() && FVideo.Width() > 0 && FVideo.Height() > 0) {
    FAreaWidth = FVideo.Width();
    FAreaHeight = FVideo.Height();
  } else {
    FAreaWidth = DefaultAreaWidth;
    FAreaHeight = DefaultAreaHeight;
  }
  FDisplayOpen = true;
}

void TPlayback::ShowPicture() {
  if (!FDisplayOpen) OpenDisplay();
  if (!FDisplay) return;
  if (HasAudio() && FReader.ShowWaveform())
    DrawWaveformPicture();
  else if (HasVideo() && FShownPicture->data[0])
    DrawVideoPicture(FShownPicture.get(), FShownPts);
}

void TPlayback::DrawVideoPicture(AVFrame *stored, double pts) {
  // A portrait video stored lying on its side is shown upright, as its display matrix says.
  const AVFrame *picture = FTurner.Turn(stored, FVideo.Turn());
  if (!picture) {
    Log(ltError, MsgConversionContext);
    return;
  }
  const float aspect =
      PictureAspect(FVideo.StreamAspect(), picture->sample_aspect_ratio, picture->width, picture->height);
  const TPictureRect rect = FitPicture(FAreaWidth, FAreaHeight, aspect);
  if (rect.Width <= 0 || rect.Height <= 0) return;
  FDisplayScaler.reset(sws_getCachedContext(FDisplayScaler.release(), picture->width, picture->height,
                                            static_cast<AVPixelFormat>(picture->format), rect.Width, rect.Height,
                                            AV_PIX_FMT_BGR24, FSettings.ScalerFlags, nullptr, nullptr, nullptr));
  if (!FDisplayScaler) {
    Log(ltError, MsgConversionContext);
    return;
  }
  std::shared_ptr<TDisplayFrame> frame = FFramePool->Take();
  if (frame->Picture.Width() != rect.Width || frame->Picture.Height() != rect.Height)
    frame->Picture.SetSize(rect.Width, rect.Height);
  uint8_t *target[4] = {frame->Picture.ScanLine(0), nullptr, nullptr, nullptr};
  const int targetPitch[4] = {frame->Picture.BytesPerLine(), 0, 0, 0};
  sws_scale(FDisplayScaler.get(), picture->data, picture->linesize, 0, picture->height, target, targetPitch);
  FSubtitles.DrawText(frame->Picture, FVideo.Width(), FVideo.Height(), pts);
  frame->Left = rect.Left;
  frame->Top = rect.Top;
  frame->Pts = pts;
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
