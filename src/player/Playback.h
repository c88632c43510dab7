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
#include "player/ContextSnapshot.h"
#include "player/DisplayFramePool.h"
#include "player/FrameTiming.h"
#include "player/PacketQueue.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"
#include "player/PlayerTypes.h"
#include "player/TextSubtitles.h"
#include "player/Waveform.h"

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
  int OpenStatus() const;
  // Ends the playback: stops every thread and timer, closes the file and the sound device. Also
  // aborts an open that blocks (a FIFO without writer). Idempotent; any thread but the playback's.
  void Close();
  bool AbortRequested() const { return FAbortRequest.load(); }

  // An exact seek shows the first picture at or after the position; the other kind the key frame
  // nearest to it, at most one every 100 ms and only once the previous one has found its picture.
  // A request replaces one that has not started yet: the newest wins.
  void RequestSeek(int64_t positionUs, bool exact);
  void TogglePause();
  bool Paused() const { return FPaused.load(); }

  // Facts of the open file, valid once OpenStatus() is 1.
  int64_t StartTime() const { return FStartTime; }  // microseconds, 0 when not set
  int64_t Duration() const { return FDuration; }    // microseconds, -1 when not set
  int64_t AudioDuration() const { return FAudioDuration; }
  bool IsStillImage() const { return FStillImage; }
  bool HasVideo() const { return FVideoStream >= 0; }
  // The video stream is a picture attached to a song (a cover): shown as a still while the sound
  // keeps the time and is what seeks aim at.
  bool HasCoverPicture() const { return FCoverPicture; }
  bool HasAudio() const { return FAudioStream >= 0; }
  // The picture's size as shown (a portrait video turned upright).
  int VideoWidth() const { return FVideoWidth; }
  int VideoHeight() const { return FVideoHeight; }
  // A description-only copy of the opened file, for the probe: the read thread never changes it.
  AVFormatContext *DescriptionContext() const { return FDescription.get(); }

  // Late pictures dropped so far, for the benchmark and the tests.
  int DroppedPictures() const { return FDroppedPictures.load(); }
  double AudioClock() const;
  // The sound has been played to its end (until the next seek).
  bool SoundEnded() const { return FSoundEnded.load(); }
  double VideoClock() const;
  double MasterClock() const;

  // Event thread.
  TPlayerEventQueue &Events() { return *FEvents; }
  void RefreshDisplay();
  // The area the pictures are fitted into; 0 x 0 = the video's size (640 x 480 without video).
  void SetScreenSize(int width, int height);
  // Shows the current picture again (after a resize).
  void ShowPicture();

 private:
  // Read thread (ReadThread.cpp).
  void ReadThreadBody();
  bool OpenInput();
  void ChooseAndOpenStreams();
  void ReadLoop();
  bool SeekMayStart() const;
  void DoSeek();
  void QueueEndOfInput();
  bool QueuesFull() const;
  void CloseInput();
  void SetOpenStatus(int status);
  static int InterruptCallback(void *opaque);
  void WakeBlockedOpen();
  void TellPictureName(const std::string &kind) const;

  // Stream components (StreamComponents.cpp).
  bool OpenStreamComponent(int index);
  void CloseStreamComponent(int index);
  TCodecContextPtr OpenDecoder(AVStream *stream);
  bool PictureSizeUsable(const AVCodecContext &context) const;
  bool OpenAudioDevice(AVStream *stream);

  // Video (VideoDecoder.cpp).
  void VideoThreadBody();
  void ReportDamagedPicture();
  int ReceivePictures(AVCodecContext *codec, AVFrame *frame, bool &running);
  bool OutputPicture(AVFrame *frame);
  bool QueuePicture(AVFrame *frame, double pts);
  bool MayDropPicture(double pts, double frameDuration);

  // Subtitles (SubtitleDecoder.cpp).
  void SubtitleThreadBody();
  void ExpireSubtitles(double currentPts);
  void BlendDueSubtitle(AVFrame *picture, double pictureTime);
  void FreeQueuedSubtitles();
  void OpenSubtitleFile();

  // Audio (AudioOutput.cpp).
  static void SDLCALL AudioCallback(void *userdata, Uint8 *stream, int length);
  void FillAudio(Uint8 *stream, int length);
  int DecodeAudio();
  bool ConvertAudioFrame(AVFrame *frame, int &bytes);

  // Display (Refresh.cpp).
  void OpenDisplay();
  void DrawVideoPicture(AVFrame *stored, double pts);
  void DrawWaveformPicture();
  void Hand(std::shared_ptr<TDisplayFrame> frame);

  void Log(TLogType type, const std::string &message) const;
  // Told to the user, and logged as an error unless it is only a remark.
  void Tell(const std::string &message, bool logged = true) const;
  void Schedule(int delayMs);

  const TPlaybackSettings FSettings;
  const TPlaybackCallbacks FCallbacks;
  TPlayerDisplay *const FDisplay;

  // Status and requests.
  mutable std::mutex FStatusLock;
  std::condition_variable FStatusChanged;
  int FOpenStatus = 0;
  bool FReadThreadDone = false;
  std::atomic<bool> FAbortRequest{false};
  std::atomic<bool> FPaused{false};
  mutable std::mutex FSeekLock;
  bool FSeekRequest = false;
  int64_t FSeekPosition = 0;
  bool FSeekExact = true;
  std::atomic<bool> FSeekPending{false};
  int64_t FLastScrubAt = 0;  // read thread: wall microseconds of the last key-frame seek
  // Counted up by the read thread with each seek; the video thread copies it when the first picture
  // after that seek's flush is queued. While they differ a picture is wanted, and the video thread
  // decodes even while paused.
  std::atomic<int> FSeekSerial{0};
  std::atomic<int> FPictureSerial{0};
  bool SeekPictureWanted() const { return FSeekSerial.load() != FPictureSerial.load(); }
  // Video thread (handed over with the flush marker): pictures before this time are not shown.
  std::atomic<double> FShowFrom{0};
  bool FClosed = false;

  // Input (read thread only, except the facts copied out before OpenStatus becomes 1).
  TInputFormatPtr FFormat;
  TDescriptionContextPtr FDescription;
  int64_t FStartTime = 0;
  int64_t FDuration = -1;
  int64_t FAudioDuration = -1;
  bool FStillImage = false;     // one picture: reports no duration and no positions
  bool FSinglePicture = false;  // any one-picture container ("image2", "png_pipe", ...)
  bool FEndReported = false;
  bool FEndQueued = false;
  std::atomic<bool> FInputEnded{false};  // FEndQueued for the event thread
  std::thread FReadThread;

  // Streams: indexes are set by the read thread before OpenStatus becomes 1 and then stay.
  int FAudioStream = -1;
  int FVideoStream = -1;
  int FSubtitleStream = -1;
  bool FCoverPicture = false;

  // Audio (the device's thread).
  TCodecContextPtr FAudioCodec;
  AVRational FAudioTimeBase{0, 1};
  TPacketQueue FAudioQueue;
  SDL_AudioDeviceID FAudioDevice = 0;
  int FDeviceRate = 0;
  int FDeviceChannels = 0;
  TSwrPtr FResampler;
  int FResamplerFormat = -1;
  int FResamplerRate = 0;
  AVChannelLayout FResamplerLayout{};
  TFramePtr FAudioFrame;
  std::vector<uint8_t> FAudioBuffer;
  std::atomic<int> FAudioBufferSize{0};
  std::atomic<int> FAudioReadIndex{0};
  bool FAudioDrained = false;
  std::atomic<bool> FSoundEnded{false};
  std::atomic<double> FAudioClock{0};
  std::atomic<int64_t> FLastAudioCallback{0};  // wall microseconds, 0 before the first callback
  TWaveformRing FWaveform;
  bool FShowWaveform = false;
  int FWaveformStart = 0;

  // Video.
  TCodecContextPtr FVideoCodec;
  AVRational FVideoTimeBase{0, 1};
  AVRational FVideoStreamAspect{0, 1};
  TPictureTurn FVideoTurn;  // set with the stream: how its display matrix turns the pictures
  AVRational FVideoFrameRate{0, 1};
  int FVideoWidth = 0;
  int FVideoHeight = 0;
  TPacketQueue FVideoQueue;
  std::thread FVideoThread;
  double FVideoClockPredicted = 0;  // video thread: time of the next decoded picture
  bool FDamageReported = false;     // video thread
  double FFrameDuration = 0;        // video thread: the step to the next picture
  bool FShowNextPicture = true;     // video thread: the first picture after the start or a seek
  int FFlushSerial = 0;             // video thread: the seek whose flush it saw last
  double FSkipBefore = 0;           // video thread: pictures before this time are not shown
  TFramePtr FLastSkipped;           // video thread: the last picture not shown, with its time
  double FLastSkippedPts = 0;
  std::atomic<int> FDropsInRow{0};  // video and event thread: late pictures dropped since one was shown
  TSwsPtr FPictureScaler;           // video thread: decoded format -> 4:2:0
  std::mutex FPictureLock;
  std::condition_variable FPictureChanged;
  TFramePtr FPicture;  // the one-slot picture queue ("overlay"), 4:2:0
  double FPicturePts = 0;
  bool FPictureDroppable = false;  // false for the first picture after the start or a seek
  double FPictureDuration = 0;
  int FPictureCount = 0;
  std::atomic<bool> FVideoAborted{false};

  // Video clock and timing.
  TFrameTiming FTiming;
  std::atomic<double> FCurrentPts{0};
  std::atomic<int64_t> FCurrentPtsTime{0};
  std::atomic<int64_t> FPausedAt{0};
  std::atomic<int> FDroppedPictures{0};  // wall microseconds at the last pause

  // Subtitles.
  TCodecContextPtr FSubtitleCodec;
  AVRational FSubtitleTimeBase{0, 1};
  TPacketQueue FSubtitleQueue;
  std::thread FSubtitleThread;
  struct TSubtitleSlot {
    double Pts = 0;
    AVSubtitle Subtitle{};
  };
  std::mutex FSubtitleLock;
  std::condition_variable FSubtitleChanged;
  std::array<TSubtitleSlot, 4> FSubtitles;
  int FSubtitleCount = 0;
  int FSubtitleRead = 0;
  int FSubtitleWrite = 0;
  bool FSubtitleStreamChanged = false;
  bool FBitmapSubtitles = false;  // set before the threads run: pictures are converted for blending
  TTextSubtitles FTextSubtitles;  // the stream's or the side file's text, drawn at the panel's size

  // Display (event thread).
  std::shared_ptr<TPlayerEventQueue> FEvents;
  std::unique_ptr<TRefreshTimers> FTimers;
  std::shared_ptr<TDisplayFramePool> FFramePool;
  TSwsPtr FDisplayScaler;
  TPictureTurner FTurner;   // pictures as the stream's display matrix shows them
  TFramePtr FShownPicture;  // the last picture handed to the display, for showing it again
  double FShownPts = 0;
  std::atomic<int> FScreenWidth{0};
  std::atomic<int> FScreenHeight{0};
  int FAreaWidth = 0;
  int FAreaHeight = 0;
  bool FDisplayOpen = false;
};

}  // namespace marvo
