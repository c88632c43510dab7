#include "player/FFPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "medialib/DecoderErrorWatch.h"
#include "medialib/LibraryLoader.h"
#include "player/Playback.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr int64_t StoppedPosition = -1000000;
constexpr int64_t PositionStepUs = 10000;

int64_t ToMicroseconds(double seconds) {
  return static_cast<int64_t>(std::nearbyint(seconds * 1000000.0));
}

}  // namespace

TFFPlayer::TFFPlayer(TMainThreadDispatcher &dispatcher) : FDispatcher(dispatcher) {}

TFFPlayer::~TFFPlayer() {
  // The handlers are detached first: nothing of the player's end reaches the owner, who is
  // usually going away too.
  FEventsDetached = true;
  FLiveness->Alive = false;
  Stop();
}

bool TFFPlayer::LibrariesLoaded() {
  return ::marvo::LibrariesLoaded(PlayerLibrarySet) && SDLLoaded();
}

bool TFFPlayer::LoadLibraries(const std::string &folder) {
  SetLibraryFolder(folder);
  if (!::marvo::LoadLibraries(PlayerLibrarySet)) {
    Log(ltError, LastLoadError(), true);
    return false;
  }
  if (!LoadSDL(folder)) {
    Log(ltError, SDLLastError(), true);
    return false;
  }
  return true;
}

bool TFFPlayer::Open(const std::string &fileName, TPlayerDisplay *display) {
  if (!::marvo::LibrariesLoaded(PlayerLibrarySet)) {
    Log(ltError, MsgLibavNotLoaded, true);
    return false;
  }
  if (!SDLLoaded()) {
    Log(ltError, MsgLibsdlNotLoaded, true);
    return false;
  }
  Stop();
  // The decoders' logged errors tell of damage they conceal (where the engine has installed its own
  // log callback, that one notes them).
  InstallLibraryLogWatch();
  if (!FSdl.Acquire()) {
    Log(ltError, MsgCouldNotInitSdl + SDLErrorText(), true);
    return false;
  }
  if (FDisableDisplay) FDisableVideo = true;

  TPlaybackSettings settings;
  settings.FileName = fileName;
  settings.DisableAudio = FDisableAudio;
  settings.DisableVideo = FDisableVideo;
  settings.DisableDisplay = FDisableDisplay;
  settings.FrameWidth = FFrameWidth;
  settings.FrameHeight = FFrameHeight;
  settings.WantedAudio = FWantedAudio;
  settings.WantedVideo = FWantedVideo;
  settings.WantedSubtitle = FWantedSubtitle;
  const uint64_t serial = ++FOpenSerial;
  const std::shared_ptr<TLiveness> liveness = FLiveness;
  TPlaybackCallbacks callbacks;
  callbacks.Log = [this](TLogType type, const std::string &message) { Log(type, message, false); };
  callbacks.OpenError = [this](const std::string &message) { SetLastError(message); };
  callbacks.Status = [this, liveness, serial](const std::string &message) {
    FDispatcher.Post([this, liveness, serial, message] {
      // Only while this open's playback is the player's: a stopped one has nothing more to say.
      if (!liveness->Alive || serial != FOpenSerial || (!FPlayback && !FOpening)) return;
      if (OnStatus && !FEventsDetached) OnStatus(*this, message);
    });
  };
  // From the read thread: the open's end is handed to the main thread like every other event.
  callbacks.OpenSettled = [this, liveness, serial] {
    FDispatcher.Post([this, liveness, serial] {
      if (liveness->Alive) FinishOpen(serial);
    });
  };

  auto playback = std::make_shared<TPlayback>(settings, callbacks, FDisableDisplay ? nullptr : display);
  if (!playback->Start()) {
    playback->Close();
    FSdl.Release();
    return false;
  }
  FOpening = playback;
  FFileName = fileName;
  return true;
}

void TFFPlayer::FinishOpen(uint64_t serial) {
  // Cancelled meanwhile (Stop, another Open): what that started is not this open's business.
  if (serial != FOpenSerial || !FOpening) return;
  const std::shared_ptr<TPlayback> playback = std::move(FOpening);
  FOpening.reset();
  if (playback->OpenStatus() != 1 || playback->AbortRequested()) {
    playback->Close();
    FSdl.Release();
    FireOpenFinished(false);
    return;
  }

  FPlayback = playback;
  FProbe.AttachContext(playback->DescriptionContext());
  ++FLiveness->Generation;
  if (OnFileOpen && !FEventsDetached) {
    const bool video = playback->HasVideo() && playback->VideoWidth() > 0;
    OnFileOpen(*this, playback->IsStillImage() ? 0 : playback->Duration(), video ? playback->VideoWidth() : -1,
               video ? playback->VideoHeight() : -1, FScreenWidth, FScreenHeight);
  }
  // The handler may have stopped the player or opened another file.
  if (FPlayback != playback) return;
  playback->SetScreenSize(FScreenWidth, FScreenHeight);
  try {
    FEventThread = std::thread([this] { EventLoop(); });
  } catch (const std::system_error &) {
    Log(ltError, MsgCreateThreadFailed, false);
    ClosePlayback();
    FireOpenFinished(false);
    return;
  }
  FireOpenFinished(true);
}

void TFFPlayer::FireOpenFinished(bool opened) {
  if (OnOpenFinished && !FEventsDetached) OnOpenFinished(*this, opened);
}

void TFFPlayer::CancelOpen() {
  if (!FOpening) return;
  ++FOpenSerial;
  // Close ends a blocking open too (the interrupt callback, a nudge for a FIFO) and waits for the
  // read thread to let go, which takes no longer than one such nudge.
  const std::shared_ptr<TPlayback> opening = std::move(FOpening);
  FOpening.reset();
  opening->Close();
  FSdl.Release();
}

void TFFPlayer::Stop() {
  CancelOpen();
  if (!FPlayback) return;
  // The probe describes the playback's copy of the file facts; it must let go before that goes.
  FProbe.AttachContext(nullptr);
  FPlayback->Events().Push({TPlayerEventKind::Quit, 0, 0});
  if (FEventThread.joinable()) FEventThread.join();
  ClosePlayback();
}

void TFFPlayer::ClosePlayback() {
  FProbe.AttachContext(nullptr);
  FPlayback->Close();
  FPlayback.reset();
  FLastPosition = StoppedPosition;
  // Every file plays its first stream of each kind, subtitles included: a player that chose none
  // after its first file showed subtitles only in the first file it opened.
  FWantedAudio = 0;
  FWantedVideo = 0;
  FWantedSubtitle = 0;
  FSdl.Release();
}

void TFFPlayer::Pause() {
  if (!FPlayback || FPlayback->Paused()) return;
  FPlayback->TogglePause();
  FireState(psPause);
}

void TFFPlayer::Resume() {
  if (!FPlayback || !FPlayback->Paused()) return;
  FPlayback->TogglePause();
  FireState(psResume);
}

bool TFFPlayer::Paused() const {
  return FPlayback && FPlayback->Paused();
}

void TFFPlayer::Seek(int64_t positionUs) {
  RequestSeek(positionUs, true);
}

void TFFPlayer::Scrub(int64_t positionUs) {
  RequestSeek(positionUs, false);
}

void TFFPlayer::RequestSeek(int64_t positionUs, bool exact) {
  if (!FPlayback) return;
  // Without a known duration there is no end to clamp to: the demuxer finds the end itself.
  const int64_t duration = FPlayback->Duration();
  if (duration > 0 && positionUs > duration) positionUs = duration;
  FPlayback->RequestSeek(positionUs + FPlayback->StartTime(), exact);
}

void TFFPlayer::SetDisplaySize(int width, int height) {
  FScreenWidth = width;
  FScreenHeight = height;
  if (FPlayback) FPlayback->Events().Push({TPlayerEventKind::Resize, width, height});
}

std::string TFFPlayer::LastErrorMessage() const {
  std::lock_guard<std::mutex> lock(FErrorLock);
  return FLastErrorMessage;
}

void TFFPlayer::SetLastError(const std::string &message) {
  std::lock_guard<std::mutex> lock(FErrorLock);
  FLastErrorMessage = message;
}

void TFFPlayer::Log(TLogType type, const std::string &message, bool forced) {
  const bool handled = OnLog && !FEventsDetached;
  if (handled) DeliverLog(type, message);
  if ((type == ltError && !handled) || forced) SetLastError(message);
}

void TFFPlayer::DeliverLog(TLogType type, const std::string &message) {
  if (FDispatcher.IsMainThread()) {
    OnLog(*this, type, message);
    return;
  }
  // Queued rather than waited for: a playback thread never waits for the main thread, which may
  // itself be waiting for that thread to stop.
  const std::shared_ptr<TLiveness> liveness = FLiveness;
  FDispatcher.Post([this, liveness, type, message] {
    if (liveness->Alive && OnLog) OnLog(*this, type, message);
  });
}

void TFFPlayer::FireState(TPlayState state) {
  if (OnState && !FEventsDetached) OnState(*this, state);
}

void TFFPlayer::EventLoop() {
  // FPlayback is set before this thread starts and cleared only after it ended.
  TPlayback &playback = *FPlayback;
  FireState(psPlay);
  for (;;) {
    const TPlayerEvent event = playback.Events().Wait();
    if (event.Kind == TPlayerEventKind::Quit) break;
    if (event.Kind == TPlayerEventKind::Resize) {
      playback.SetScreenSize(event.Width, event.Height);
      playback.ShowPicture();
    } else {
      playback.RefreshDisplay();
      ReportPosition();
    }
  }
  FireState(psStop);
}

int TFFPlayer::DroppedPictures() const {
  return FPlayback ? FPlayback->DroppedPictures() : 0;
}

void TFFPlayer::ReportPosition() {
  const TPlayback &playback = *FPlayback;
  if (playback.IsStillImage() || !OnPosition || FEventsDetached) return;
  const int64_t duration = playback.Duration();
  int64_t position;
  if (playback.HasVideo() && !playback.HasCoverPicture()) {
    position = ToMicroseconds(playback.VideoClock()) - playback.StartTime();
  } else if (playback.HasAudio()) {
    position = ToMicroseconds(playback.AudioClock()) - playback.StartTime();
    // The sound ended before the container does: report the container's end.
    const int64_t audioDuration = playback.AudioDuration();
    if (audioDuration > 0 && audioDuration <= position && duration > position) position = duration;
    // Encoder delay and padding can leave the last sample's time short of the container's end.
    if (playback.SoundEnded() && duration > 0) position = duration;
  } else {
    return;
  }
  // Sound still in the device's buffer at the start can put the clock a little before the start.
  position = std::max<int64_t>(position, 0);
  if (duration > 0 && duration <= position) {
    position = duration;
    // The end is always reported, even right after a position close to it.
    if (FLastPosition != position) FLastPosition = 0;
  }
  if (std::llabs(position - FLastPosition) <= PositionStepUs) return;
  FLastPosition = position;

  const std::shared_ptr<TLiveness> liveness = FLiveness;
  const uint64_t generation = liveness->Generation;
  FDispatcher.Post([this, liveness, generation, position] {
    // Positions still queued when their playback stopped are dropped.
    if (!liveness->Alive || liveness->Generation != generation || !FPlayback) return;
    if (OnPosition) OnPosition(*this, position);
  });
  if (position == duration) FireState(psEnd);
}

}  // namespace marvo
