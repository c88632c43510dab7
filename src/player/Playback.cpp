#include "player/Playback.h"

#include <system_error>
#include <utility>

#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr int FirstRefreshMs = 40;
constexpr auto AbortPollInterval = std::chrono::milliseconds(10);

}  // namespace

TPlayback::TPlayback(TPlaybackSettings settings, TPlaybackCallbacks callbacks, TPlayerDisplay *display)
    : FSettings(std::move(settings)),
      FCallbacks(std::move(callbacks)),
      FDisplay(display),
      FAudio(FPaused, [this](TLogType type, const std::string &message) { Log(type, message); }),
      FSubtitles(FPaused),
      FVideo(TVideoLinks{FPaused, FSeekSerial, FShowFrom, [this] { return MasterClock(); },
                         [this] { return FSubtitles.PictureSubtitles(); },
                         [this](const std::string &message) { Tell(message); },
                         [this](TLogType type, const std::string &message) { Log(type, message); }},
             FSettings.FileName, FSettings.ScalerFlags),
      FEvents(std::make_shared<TPlayerEventQueue>()),
      FTimers(std::make_unique<TRefreshTimers>(FEvents)),
      FFramePool(TDisplayFramePool::Create()),
      FShownPicture(MakeFrame()) {}

TPlayback::~TPlayback() {
  Close();
}

bool TPlayback::Start() {
  Schedule(FirstRefreshMs);
  try {
    FReadThread = std::thread([this] { ReadThreadBody(); });
  } catch (const std::system_error &) {
    Log(ltError, MsgCreateThreadFailed);
    FTimers->CancelAll();
    return false;
  }
  return true;
}

int TPlayback::OpenStatus() const {
  std::lock_guard<std::mutex> lock(FStatusLock);
  return FOpenStatus;
}

void TPlayback::SetOpenStatus(int status) {
  {
    std::lock_guard<std::mutex> lock(FStatusLock);
    FOpenStatus = status;
  }
  FStatusChanged.notify_all();
}

void TPlayback::Close() {
  if (FClosed) return;
  FClosed = true;
  FAbortRequest = true;
  FTimers->CancelAll();
  if (FReadThread.joinable()) {
    // An open can block inside the kernel where no interrupt callback is asked (a FIFO without a
    // writer); keep nudging it until the read thread has let go of the file.
    std::unique_lock<std::mutex> lock(FStatusLock);
    while (!FReadThreadDone) {
      lock.unlock();
      WakeBlockedOpen();
      lock.lock();
      FStatusChanged.wait_for(lock, AbortPollInterval, [this] { return FReadThreadDone; });
    }
    lock.unlock();
    FReadThread.join();
  }
  FTimers->CancelAll();
}

void TPlayback::RequestSeek(int64_t positionUs, bool exact) {
  std::lock_guard<std::mutex> lock(FSeekLock);
  FSeekPosition = positionUs;
  FSeekExact = exact;
  FSeekRequest = true;
  FSeekPending = true;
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
    FTiming.FrameTimer.fetch_add(pausedFor);
    FCurrentPtsTime = now;
  }
  FPaused = nowPaused;
}

double TPlayback::VideoClock() const {
  if (FPaused.load()) return FCurrentPts.load();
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
  if (!FTimers->Schedule(delayMs)) FEvents->Push({TPlayerEventKind::Refresh, 0, 0});
}

}  // namespace marvo
