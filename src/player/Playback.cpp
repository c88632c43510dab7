/*
 * Builds the parts of one playback, links them through callbacks and shared atomics, and keeps the
 * video clock. That clock is a stored picture time plus the wall time passed since it was stored;
 * TogglePause freezes it and sets it going again from the same value. Start arms the first refresh
 * before the read thread exists, and Close takes both down again.
 */
#include "player/Playback.h"

#include <utility>

#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr int FirstRefreshMs = 40;

}  // namespace

// The lambdas capture this and reach members made later, such as the clock fields behind
// StartVideoClock, so no part may call them before construction ends. FSettings has to be declared
// before the parts that read it here.
TPlayback::TPlayback(TPlaybackSettings settings, TPlaybackCallbacks callbacks, TPlayerDisplay *display)
    : FSettings(std::move(settings)),
      FCallbacks(std::move(callbacks)),
      FDisplay(display),
      FFramePool(TDisplayFramePool::Create()),
      FAudio(FPaused, [this](TLogType type, const std::string &message) { Log(type, message); }),
      FSubtitles(FPaused),
      FVideo(TVideoLinks{FPaused, FSeekSerial, FShowFrom, [this] { return MasterClock(); },
                         [this] { return FSubtitles.PictureSubtitles(); },
                         [this](const std::string &message) { Tell(message); },
                         [this](TLogType type, const std::string &message) { Log(type, message); },
                         [this] { return PictureArea(); }, FFramePool},
             FSettings.FileName, FSettings.ScalerFlags),
      FReader(TReaderLinks{FSettings, FCallbacks, FPaused, FSeekSerial, FShowFrom, FAudio, FVideo, FSubtitles,
                           [this] { StartVideoClock(); },
                           [this](TLogType type, const std::string &message) { Log(type, message); },
                           [this](const std::string &message, bool logged) { Tell(message, logged); }}),
      FEvents(std::make_shared<TPlayerEventQueue>()),
      FTimers(std::make_unique<TRefreshTimers>(FEvents)),
      FConverter(FFramePool, FSettings.ScalerFlags),
      FShownPicture(MakeFrame()) {}

TPlayback::~TPlayback() {
  Close();
}

bool TPlayback::Start() {
  Schedule(FirstRefreshMs);
  if (!FReader.Start()) {
    Log(ltError, MsgCreateThreadFailed);
    // Takes back the refresh armed above, as no reader will follow.
    FTimers->CancelAll();
    return false;
  }
  return true;
}

void TPlayback::Close() {
  if (FClosed) return;
  FClosed = true;
  FReader.RequestAbort();
  FTimers->CancelAll();
  FReader.Close();
  // Cancelled a second time because a refresh handled while the reader was being joined may have
  // scheduled another.
  FTimers->CancelAll();
}

void TPlayback::RequestSeek(int64_t positionUs, bool exact) {
  FReader.RequestSeek(positionUs, exact);
}

void TPlayback::StartVideoClock() {
  // The read thread, before the event thread runs.
  FTiming.LastFrameDelay = 0.04;
  FTiming.FrameTimer = WallSeconds();
  FCurrentPtsTime = WallMicroseconds();
}

void TPlayback::TogglePause() {
  const bool nowPaused = !FPaused.load();
  const int64_t now = WallMicroseconds();
  if (nowPaused) {
    // The video clock holds where it is now; the pause's start times the resume.
    FCurrentPts = VideoClock();
    FCurrentPtsTime = now;
    FPausedAt = now;
  } else {
    // Resumed, the clock goes on from where it held, and the next picture is due as much later as
    // the pause lasted: only the pause is skipped, not the time the picture was shown before it.
    const double pausedFor = static_cast<double>(now - FPausedAt.load()) / 1000000.0;
    // Paused for 3 s at clock 12.0, the playback goes on at 12.0 with FrameTimer 3 s later.
    FTiming.FrameTimer.fetch_add(pausedFor);
    FCurrentPtsTime = now;
  }
  // Stored last: the VideoClock call above must still see a running clock, or it would return the
  // old stored time instead of the present one.
  FPaused = nowPaused;
}

double TPlayback::VideoClock() const {
  if (FPaused.load()) return FCurrentPts.load();
  // A time of 5.0 stored 250000 microseconds ago reads as 5.25.
  return FCurrentPts.load() + static_cast<double>(WallMicroseconds() - FCurrentPtsTime.load()) / 1000000.0;
}

double TPlayback::MasterClock() const {
  return HasAudio() ? AudioClock() : VideoClock();
}

void TPlayback::Log(TLogType type, const std::string &message) const {
  if (FCallbacks.Log) FCallbacks.Log(type, message);
}

void TPlayback::Tell(const std::string &message, bool logged) const {
  if (logged) Log(ltError, message);
  if (FCallbacks.Status) FCallbacks.Status(message);
}

void TPlayback::Schedule(int delayMs) {
  // When no timer could be set, the refresh is queued at once, without its delay, so that the
  // refreshes do not stop.
  if (!FTimers->Schedule(delayMs)) FEvents->Push({TPlayerEventKind::Refresh, 0, 0});
}

}  // namespace marvo
