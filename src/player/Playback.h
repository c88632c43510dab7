#pragma once

// One opened file and the threads that play it: the read thread (demultiplexing into the packet
// queues), the video and subtitle decoder threads, the audio device's callback (decoding the sound
// as the device asks for it) and the refresh handling that the player's event thread runs.

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "medialib/AvPtr.h"
#include "medialib/PictureTurn.h"
#include "player/AudioSink.h"
#include "player/ContextSnapshot.h"
#include "player/DisplayConverter.h"
#include "player/DisplayFramePool.h"
#include "player/FrameTiming.h"
#include "player/PacketQueue.h"
#include "player/PlaybackReader.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"
#include "player/PlayerTypes.h"
#include "player/SubtitlePath.h"
#include "player/VideoPipeline.h"

namespace marvo {

// What the player hands a playback when it opens a file.
struct TPlaybackSettings {
  std::string FileName;
  bool DisableAudio = false;
  bool DisableVideo = false;
  bool DisableDisplay = false;
  int FrameWidth = 0;  // handed to the demuxer of raw inputs
  int FrameHeight = 0;
  // Which stream of each kind to play: 0 the first, 1 the second, ..., -1 none.
  int WantedAudio = 0;
  int WantedVideo = 0;
  int WantedSubtitle = 0;
  int ScalerFlags = 4;  // bicubic
};

// How a playback reaches its player; called from the playback's threads.
struct TPlaybackCallbacks {
  std::function<void(TLogType, const std::string &)> Log;
  // An open failure: becomes the player's LastErrorMessage.
  std::function<void(const std::string &)> OpenError;
  // Something the user should be told while the rest plays on; any playback thread.
  std::function<void(const std::string &)> Status;
  // The open has succeeded or failed (read thread); wakes the opener's wait.
  std::function<void()> OpenSettled;
};

// The owner of one playback: it starts and ends the parts and joins them. Each part owns its fields
// and says which thread may touch what:
// - the reader (TPlaybackReader): the read thread opens the file, chooses and opens the streams,
//   demultiplexes into the parts' packet queues and carries out seeks;
// - the audio sink (TAudioSink): the sound's decoder, the device's callback and the master clock;
// - the video pipeline (TVideoPipeline): the picture decoder thread, the drop rule and the picture
//   slot;
// - the subtitle path (TSubtitlePath): the subtitle decoder thread, picture subtitles and text;
// - the display (this class, Refresh.cpp): the event thread shows the pictures when due, keeps the
//   video clock and hands frames to the display.
// The parts talk through the packet queues, the picture slot and the clocks, never through each
// other's fields.
class TPlayback {
 public:
  TPlayback(TPlaybackSettings settings, TPlaybackCallbacks callbacks, TPlayerDisplay *display);
  ~TPlayback();
  TPlayback(const TPlayback &) = delete;
  TPlayback &operator=(const TPlayback &) = delete;

  // Starts the read thread and arms the first refresh. False (with the reason logged) when no
  // thread can be made.
  bool Start();
  // 0 while the read thread opens the file, 1 when it plays, -1 when the open failed.
  int OpenStatus() const { return FReader.OpenStatus(); }
  // Ends the playback: stops every thread and timer, closes the file and the sound device. Also
  // aborts an open that blocks (a FIFO without writer). Idempotent; any thread but the playback's.
  void Close();
  bool AbortRequested() const { return FReader.AbortRequested(); }

  // An exact seek shows the first picture at or after the position; the other kind the key frame
  // nearest to it, at most one every 100 ms and only once the previous one has found its picture.
  // A request replaces one that has not started yet: the newest wins.
  void RequestSeek(int64_t positionUs, bool exact);
  void TogglePause();
  bool Paused() const { return FPaused.load(); }

  // Facts of the open file, valid once OpenStatus() is 1.
  int64_t StartTime() const { return FReader.StartTime(); }  // microseconds, 0 when not set
  int64_t Duration() const { return FReader.Duration(); }    // microseconds, -1 when not set
  int64_t AudioDuration() const { return FReader.AudioDuration(); }
  bool IsStillImage() const { return FReader.IsStillImage(); }
  bool HasVideo() const { return FReader.HasVideo(); }
  // The video stream is a picture attached to a song (a cover): shown as a still while the sound
  // keeps the time and is what seeks aim at.
  bool HasCoverPicture() const { return FReader.HasCoverPicture(); }
  bool HasAudio() const { return FReader.HasAudio(); }
  // The picture's size as shown (a portrait video turned upright).
  int VideoWidth() const { return FVideo.Width(); }
  int VideoHeight() const { return FVideo.Height(); }
  // A description-only copy of the opened file, for the probe: the read thread never changes it.
  AVFormatContext *DescriptionContext() const { return FReader.DescriptionContext(); }

  // Late pictures dropped so far, for the benchmark and the tests.
  int DroppedPictures() const { return FVideo.Dropped(); }
  double AudioClock() const { return FAudio.Clock(); }
  // The sound has been played to its end (until the next seek).
  bool SoundEnded() const { return FAudio.SoundEnded(); }
  double VideoClock() const;
  double MasterClock() const;

  // The area the pictures are fitted into: the display's once it is open, else the one it will
  // get. Any thread (the video pipeline converts its pictures ahead for it).
  TAreaSize PictureArea() const;

  // Event thread.
  TPlayerEventQueue &Events() { return *FEvents; }
  void RefreshDisplay();
  // The area the pictures are fitted into; 0 x 0 = the video's size (640 x 480 without video).
  void SetScreenSize(int width, int height);
  // Shows the current picture again (after a resize).
  void ShowPicture();

 private:
  void StartVideoClock();

  // Display (Refresh.cpp), event thread.
  bool ShowsWaveform() const { return HasAudio() && FReader.ShowWaveform(); }
  TAreaSize ChosenArea() const;
  void OpenDisplay();
  void SetArea(TAreaSize area);
  void DrawVideoPicture(AVFrame *stored, double pts);
  void Present(std::shared_ptr<TDisplayFrame> frame, double pts);
  void DrawWaveformPicture();
  void Hand(std::shared_ptr<TDisplayFrame> frame);

  void Log(TLogType type, const std::string &message) const;
  // Told to the user, and logged as an error unless it is only a remark.
  void Tell(const std::string &message, bool logged = true) const;
  void Schedule(int delayMs);

  const TPlaybackSettings FSettings;
  const TPlaybackCallbacks FCallbacks;
  TPlayerDisplay *const FDisplay;

  // Between the parts: the pause (the main thread's), and what the reader hands the video pipeline
  // with each seek.
  std::atomic<bool> FPaused{false};
  std::atomic<int> FSeekSerial{0};
  std::atomic<double> FShowFrom{0};
  bool FClosed = false;  // the closing thread's
  // The display's frames, made by the video pipeline's thread and the event thread.
  std::shared_ptr<TDisplayFramePool> FFramePool;

  // The parts. The reader closes the others as its thread ends; they close themselves again,
  // idempotently, when they go.
  TAudioSink FAudio;
  TSubtitlePath FSubtitles;
  TVideoPipeline FVideo;
  TPlaybackReader FReader;

  // Display and video clock: the event thread's; the pause (main thread) moves the clock too, so
  // what it touches is atomic.
  TFrameTiming FTiming;
  std::atomic<double> FCurrentPts{0};
  std::atomic<int64_t> FCurrentPtsTime{0};
  std::atomic<int64_t> FPausedAt{0};
  std::shared_ptr<TPlayerEventQueue> FEvents;
  std::unique_ptr<TRefreshTimers> FTimers;
  TDisplayConverter FConverter;  // for pictures shown again or not converted ahead
  TFramePtr FShownPicture;       // the last picture handed to the display, for showing it again
  double FShownPts = 0;
  int FWaveformStart = 0;
  std::atomic<int> FScreenWidth{0};
  std::atomic<int> FScreenHeight{0};
  int FAreaWidth = 0;
  int FAreaHeight = 0;
  std::atomic<TAreaSize> FSharedArea{};  // the same, for the video pipeline's thread
  bool FDisplayOpen = false;
};

}  // namespace marvo
