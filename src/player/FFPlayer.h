#pragma once

// The preview player component: opens a file, plays it with sound into a display, and reports the
// file's size and length, the play position and state changes. Public operations belong to the
// main thread (the one the dispatcher serves).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/MainThreadDispatcher.h"
#include "medialib/SdlBinding.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerTypes.h"
#include "probe/AVProbe.h"

namespace marvo {

class TPlayback;

class TFFPlayer {
 public:
  explicit TFFPlayer(TMainThreadDispatcher &dispatcher);
  ~TFFPlayer();
  TFFPlayer(const TFFPlayer &) = delete;
  TFFPlayer &operator=(const TFFPlayer &) = delete;

  // The media libraries the player needs, and SDL.
  static bool LibrariesLoaded();
  // Loads them from `folder` (searched first); failures are logged as errors and kept in
  // LastErrorMessage.
  bool LoadLibraries(const std::string &folder);

  // Starts playing `fileName` into `display` (nullptr: sound only), which must outlive the
  // playback (until Stop, the next Open or the player's end), and returns at once. Stops what
  // played before and cancels an open still under way. The file opens on the playback's own
  // thread; its end arrives as OnOpenFinished in the main thread (after OnFileOpen when it
  // worked). False at once, with the reason in LastErrorMessage and no event to follow, when
  // nothing could be started (libraries, SDL, threads).
  bool Open(const std::string &fileName, TPlayerDisplay *display);
  // Ends the playback, or cancels an open under way quietly (no OnOpenFinished follows).
  void Stop();
  void Pause();
  void Resume();
  // Microseconds from the start of the file; beyond a known duration it goes to the end.
  // Goes to exactly `positionUs`: the pictures before it are decoded but not shown.
  void Seek(int64_t positionUs);
  // While the user drags a track bar: goes to the key frame nearest `positionUs`, fast. Calls may
  // come with every mouse move; at most one such seek runs at a time, one starts at most every
  // 100 ms, and the newest position wins. Paused, the picture found is shown all the same.
  void Scrub(int64_t positionUs);

  // The display panel's new size: pictures are fitted into it from now on.
  void SetDisplaySize(int width, int height);

  std::string LastErrorMessage() const;
  int64_t LastPosition() const { return FLastPosition.load(); }
  const std::string &FileName() const { return FFileName; }
  bool Playing() const { return FPlayback != nullptr; }
  // An open started by Open has not finished yet.
  bool Opening() const { return FOpening != nullptr; }
  bool Paused() const;
  // Late pictures the current playback has dropped (0 when stopped).
  int DroppedPictures() const;
  TAVProbe &Probe() { return FProbe; }

  static const char *Version() { return "1.0"; }
  std::string About;

  bool DisableAudio() const { return FDisableAudio; }
  void SetDisableAudio(bool value) { FDisableAudio = value; }
  bool DisableVideo() const { return FDisableVideo; }
  void SetDisableVideo(bool value) { FDisableVideo = value; }
  bool DisableDisplay() const { return FDisableDisplay; }
  void SetDisableDisplay(bool value) { FDisableDisplay = value; }
  int FrameWidth() const { return FFrameWidth; }
  void SetFrameWidth(int value) { FFrameWidth = value; }
  int FrameHeight() const { return FFrameHeight; }
  void SetFrameHeight(int value) { FFrameHeight = value; }
  int ScreenWidth() const { return FScreenWidth; }
  void SetScreenWidth(int value) { FScreenWidth = value; }
  int ScreenHeight() const { return FScreenHeight; }
  void SetScreenHeight(int value) { FScreenHeight = value; }

  // Assign before Open.
  TFileOpenEvent OnFileOpen;
  TOpenFinishedEvent OnOpenFinished;
  TPlayerLogEvent OnLog;
  TPositionEvent OnPosition;
  TPlayStateEvent OnState;
  TPlayerStatusEvent OnStatus;

 private:
  // Whether the player object still exists, for calls queued to the main thread.
  struct TLiveness {
    bool Alive = true;
    uint64_t Generation = 0;  // which playback a queued position belongs to
  };

  void Log(TLogType type, const std::string &message, bool forced);
  void DeliverLog(TLogType type, const std::string &message);
  void SetLastError(const std::string &message);
  void FireState(TPlayState state);
  // Main thread: the open numbered `serial` has settled on the read thread.
  void FinishOpen(uint64_t serial);
  void CancelOpen();
  void FireOpenFinished(bool opened);
  void EventLoop();
  void ReportPosition();
  void RequestSeek(int64_t positionUs, bool exact);
  void ClosePlayback();

  TMainThreadDispatcher &FDispatcher;
  TAVProbe FProbe;
  std::shared_ptr<TLiveness> FLiveness = std::make_shared<TLiveness>();
  TSdlUse FSdl;
  std::shared_ptr<TPlayback> FPlayback;
  std::shared_ptr<TPlayback> FOpening;  // the playback whose open is under way
  uint64_t FOpenSerial = 0;             // numbers the opens, so a settled one that was cancelled is known
  std::thread FEventThread;
  std::string FFileName;
  mutable std::mutex FErrorLock;
  std::string FLastErrorMessage;
  std::atomic<int64_t> FLastPosition{-1000000};
  std::atomic<bool> FEventsDetached{false};  // set by the destructor; the handlers stay unread

  bool FDisableAudio = false;
  bool FDisableVideo = false;
  bool FDisableDisplay = false;
  int FFrameWidth = 0;
  int FFrameHeight = 0;
  int FScreenWidth = 0;
  int FScreenHeight = 0;
  int FWantedAudio = 0;
  int FWantedVideo = 0;
  int FWantedSubtitle = 0;
};

}  // namespace marvo
