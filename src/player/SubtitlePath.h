#pragma once

// The subtitles of a playback: the decoder thread; the four-slot queue where picture subtitles wait
// until the event thread blends them into their pictures and lets them expire; and the text
// subtitles (the stream's, or a file beside the video) that libass draws at the panel's size.
//
// Threads: Start, LoadFile, Flush and Close belong to the read thread. The decoder thread owns the
// decoder and fills the queue's write slot. The event thread reads the read slot (Expire,
// BlendDue) and draws the text (DrawText). The slot counts and the stream-changed flag are under
// FLock; the text subtitles have a lock of their own.

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/AvPtr.h"
#include "player/DisplayPicture.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"
#include "player/TextSubtitles.h"

namespace marvo {

class TSubtitlePath {
 public:
  // `paused` is the playback's: paused, the decoder thread waits.
  explicit TSubtitlePath(const std::atomic<bool> &paused);
  ~TSubtitlePath();
  TSubtitlePath(const TSubtitlePath &) = delete;
  TSubtitlePath &operator=(const TSubtitlePath &) = delete;

  // Starts decoding the stream with its opened decoder. False when libass cannot start for a text
  // stream or no thread can be made; nothing is left running then.
  bool Start(TCodecContextPtr codec, AVRational timeBase);
  // Reads a subtitle file into the text subtitles. False, with a reason for the user, when it holds
  // no text subtitles.
  bool LoadFile(const std::string &path, int64_t offsetMs, std::string &reason);
  // Ends the decoder thread and frees what waits in the queue. Idempotent.
  void Close();

  TPacketQueue &Queue() { return FQueue; }
  const TPacketQueue &Queue() const { return FQueue; }
  // A seek: the queued packets go, and a flush marker tells the decoder to forget what it holds.
  void Flush();

  // Picture subtitles are blended into the pictures' own 4:2:0 planes, which the video pipeline
  // must then provide. Any thread.
  bool PictureSubtitles() const { return FPictureSubtitles.load(); }

  // Event thread: lets the shown picture subtitle go once its time is over.
  void Expire(double pictureTime);
  // Event thread: blends the picture subtitle due at `pictureTime` into `picture` (4:2:0).
  void BlendDue(AVFrame *picture, double pictureTime);
  // Event thread: draws the text due at `pictureTime` over `picture`, the fitted video picture.
  void DrawText(TDisplayPicture &picture, int videoWidth, int videoHeight, double pictureTime);

 private:
  struct TSlot {
    double Pts = 0;
    AVSubtitle Subtitle{};
  };

  void ThreadBody();
  void FreeQueued();

  const std::atomic<bool> &FPaused;
  TPacketQueue FQueue;
  TTextSubtitles FText;
  std::atomic<bool> FPictureSubtitles{false};

  // Set by the read thread before the decoder thread starts, then the decoder thread's.
  TCodecContextPtr FCodec;
  AVRational FTimeBase{0, 1};
  bool FStarted = false;  // read thread
  std::thread FThread;
  int FWrite = 0;  // decoder thread

  std::mutex FLock;
  std::condition_variable FChanged;
  std::array<TSlot, 4> FSlots;
  int FCount = 0;
  int FRead = 0;
  bool FStreamChanged = false;
};

}  // namespace marvo
