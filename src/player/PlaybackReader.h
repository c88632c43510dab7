#pragma once

// The reader of a playback: its read thread opens the file, chooses and opens the streams (the
// parts of the playback that decode them), then demultiplexes into their packet queues, carrying out
// seeks and pauses, until the playback closes.
//
// Threads: Start, Close and RequestSeek belong to the thread that owns the playback (the player's
// main thread); everything else is the read thread's. The open status is under FStatusLock; the
// seek request under FSeekLock; the abort request, the seek serial and the end of input are
// atomics. The facts of the file (times, streams, kinds) are set before the open status becomes 1
// and only read afterwards.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/AvPtr.h"
#include "player/AudioSink.h"
#include "player/ContextSnapshot.h"
#include "player/SubtitlePath.h"
#include "player/VideoPipeline.h"

namespace marvo {

struct TPlaybackSettings;
struct TPlaybackCallbacks;

// What the reader hands to or reads of the rest of the playback.
struct TReaderLinks {
  const TPlaybackSettings &Settings;
  const TPlaybackCallbacks &Callbacks;
  const std::atomic<bool> &Paused;
  // Counted up with each seek; handed to the video pipeline with the flush marker, like the time
  // before which an exact seek shows no picture.
  std::atomic<int> &SeekSerial;
  std::atomic<double> &ShowFrom;
  TAudioSink &Audio;
  TVideoPipeline &Video;
  TSubtitlePath &Subtitles;
  // The video stream is about to start: the display's clock starts with it.
  std::function<void()> VideoStarting;
  std::function<void(TLogType, const std::string &)> Log;
  // Told to the user; logged as an error unless `logged` is false.
  std::function<void(const std::string &, bool logged)> Tell;
};

class TPlaybackReader {
 public:
  explicit TPlaybackReader(TReaderLinks links);
  ~TPlaybackReader();
  TPlaybackReader(const TPlaybackReader &) = delete;
  TPlaybackReader &operator=(const TPlaybackReader &) = delete;

  // Starts the read thread. False when no thread can be made.
  bool Start();
  // 0 while the read thread opens the file, 1 when it plays, -1 when the open failed.
  int OpenStatus() const;
  // Asks the read thread to end (also an open that blocks in the library).
  void RequestAbort() { FAbortRequest = true; }
  bool AbortRequested() const { return FAbortRequest.load(); }
  // Ends the read thread, which closes the streams and the file; an open blocked in the kernel (a
  // FIFO without writer) is nudged until it lets go. Idempotent.
  void Close();
  void RequestSeek(int64_t positionUs, bool exact);

  // Facts of the open file, valid once OpenStatus() is 1.
  int64_t StartTime() const { return FStartTime; }
  int64_t Duration() const { return FDuration; }
  int64_t AudioDuration() const { return FAudioDuration; }
  bool IsStillImage() const { return FStillImage; }
  bool HasAudio() const { return FAudioStream >= 0; }
  bool HasVideo() const { return FVideoStream >= 0; }
  bool HasCoverPicture() const { return HasVideo() && FVideo.Cover(); }
  bool ShowWaveform() const { return FShowWaveform; }
  AVFormatContext *DescriptionContext() const { return FDescription.get(); }
  // The whole input has been read (until the next seek). Any thread.
  bool InputEnded() const { return FInputEnded.load(); }

 private:
  // ReadThread.cpp.
  void ThreadBody();
  bool OpenInput();
  void ChooseAndOpenStreams();
  void ReadLoop();
  bool SeekMayStart() const;
  void DoSeek();
  void QueueEndOfInput();
  bool QueuesFull() const;
  void SetOpenStatus(int status);
  static int InterruptCallback(void *opaque);
  void WakeBlockedOpen();
  void TellPictureName(const std::string &kind) const;

  // StreamComponents.cpp.
  bool OpenStreamComponent(int index);
  void CloseStreamComponent(int index);
  TCodecContextPtr OpenDecoder(AVStream *stream);
  bool PictureSizeUsable(const AVCodecContext &context) const;
  void OpenSubtitleFile();

  void Log(TLogType type, const std::string &message) const { FLinks.Log(type, message); }
  void Tell(const std::string &message, bool logged = true) const { FLinks.Tell(message, logged); }

  const TReaderLinks FLinks;
  const TPlaybackSettings &FSettings;
  const TPlaybackCallbacks &FCallbacks;
  TAudioSink &FAudio;
  TVideoPipeline &FVideo;
  TSubtitlePath &FSubtitles;

  mutable std::mutex FStatusLock;
  std::condition_variable FStatusChanged;
  int FOpenStatus = 0;
  bool FReadThreadDone = false;
  std::atomic<bool> FAbortRequest{false};
  mutable std::mutex FSeekLock;
  bool FSeekRequest = false;
  int64_t FSeekPosition = 0;
  bool FSeekExact = true;
  std::atomic<bool> FSeekPending{false};
  std::thread FThread;

  TInputFormatPtr FFormat;
  TDescriptionContextPtr FDescription;
  int64_t FStartTime = 0;
  int64_t FDuration = -1;
  int64_t FAudioDuration = -1;
  bool FStillImage = false;     // one picture: reports no duration and no positions
  bool FSinglePicture = false;  // any one-picture container ("image2", "png_pipe", ...)
  bool FShowWaveform = false;   // no video: the sound is drawn instead
  bool FEndReported = false;
  bool FEndQueued = false;
  std::atomic<bool> FInputEnded{false};  // FEndQueued for the other threads
  int64_t FLastScrubAt = 0;              // wall microseconds of the last key-frame seek
  int FAudioStream = -1;
  int FVideoStream = -1;
  int FSubtitleStream = -1;
};

}  // namespace marvo
