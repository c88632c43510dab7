#pragma once

// The pictures of a playback: the decoder thread with the codec's own threads, the drop rule for
// pictures that are late against the master clock, the conversion of each picture for the display
// (ahead of its time, so that the display only hands it over at its instant), and the one-slot
// picture queue the event thread empties.
//
// Threads: Start and Close belong to the read thread, Flush too (a seek). The decoder thread owns
// the decoder, its converter and its bookkeeping (the predicted time, the skipping after an exact
// seek, the conversion time it expects). The picture slot is handed between the decoder thread and
// the event thread under FLock: the decoder thread fills it while it is counted out, the event
// thread takes it while it is counted in (Peek, Take, Drop). The drop counters and the picture
// serial are atomics, and so is the watch of the errors the library logs against the decoder: any
// thread of the codec notes them, the decoder thread takes them. The stream's facts (size, turn, aspect, cover) are set
// before the decoder thread starts and only read afterwards.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/AvPtr.h"
#include "medialib/DecoderErrorWatch.h"
#include "medialib/PictureTurn.h"
#include "player/ConversionCost.h"
#include "player/DisplayConverter.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"

namespace marvo {

// What the pipeline reads of the rest of the playback.
struct TVideoLinks {
  const std::atomic<bool> &Paused;
  // Counted up by the read thread with each seek; a picture is wanted while the pipeline's own
  // picture serial differs from it.
  const std::atomic<int> &SeekSerial;
  // Handed over with the flush marker: after an exact seek, pictures before this time are skipped.
  const std::atomic<double> &ShowFrom;
  std::function<double()> MasterClock;
  // The subtitles are pictures to blend into 4:2:0 planes.
  std::function<bool()> PictureSubtitles;
  // Told to the user once: the stream is damaged.
  std::function<void(const std::string &)> Tell;
  std::function<void(TLogType, const std::string &)> Log;
  // The display's area (any thread) and the frames converted for it.
  std::function<TAreaSize()> DisplayArea;
  std::shared_ptr<TDisplayFramePool> Frames;
};

class TVideoPipeline {
 public:
  struct TQueued {
    double Pts = 0;
    bool Droppable = false;  // false for the first picture after the start or a seek
    double Duration = 0;
  };

  TVideoPipeline(TVideoLinks links, std::string fileName, int scalerFlags);
  ~TVideoPipeline();
  TVideoPipeline(const TVideoPipeline &) = delete;
  TVideoPipeline &operator=(const TVideoPipeline &) = delete;

  // The read thread puts this into the decoder context's `opaque` before it opens the decoder, so
  // that the errors the library logs against it reach this pipeline.
  void *LibraryErrorToken() { return FLibraryErrors.Token(); }
  // Starts decoding `stream` with its opened decoder. `hasAudio`: late pictures may be dropped
  // against the sound. False when no thread can be made.
  bool Start(TCodecContextPtr codec, AVFormatContext &context, AVStream &stream, bool hasAudio);
  // Ends the decoder thread (also one waiting for the slot) and frees the decoder. Idempotent.
  void Close();

  TPacketQueue &Queue() { return FQueue; }
  const TPacketQueue &Queue() const { return FQueue; }
  // A seek: the queued packets go, and a flush marker tells the decoder to forget what it holds.
  void Flush();
  // The first picture after the newest seek has been queued.
  bool SeekPictureWanted() const { return FLinks.SeekSerial.load() != FPictureSerial.load(); }

  // The stream's facts, valid once started.
  bool Cover() const { return FCover; }
  int Width() const { return FWidth; }  // as shown (a portrait video turned upright)
  int Height() const { return FHeight; }
  const TPictureTurn &Turn() const { return FTurn; }
  AVRational StreamAspect() const { return FStreamAspect; }

  // Event thread: the picture in the slot, if any.
  bool Peek(TQueued &picture) const;
  // Event thread: moves the picture out of the slot into `into`, freeing the slot. `ready` is the
  // picture as converted ahead for the display area of that moment, or empty when it was not.
  void Take(AVFrame *into, std::shared_ptr<TDisplayFrame> &ready);
  // Event thread: empties the slot without showing it.
  void Drop();

  // The drop rule: a picture later than one step against the sound is dropped, never a cover,
  // never while paused and never more than MaxDropsInRow in a row. `readyIn`: the seconds still
  // needed before it can be shown. True (counted) when dropped.
  bool DropIfLate(double pts, double frameDuration, double readyIn = 0);
  // A picture was shown: the run of drops ends.
  void Shown() { FDropsInRow = 0; }
  int Dropped() const { return FDropped.load(); }

 private:
  void ThreadBody();
  int ReceivePictures(AVCodecContext *codec, AVFrame *frame, bool &running);
  void ReportDamage();
  void ReportLoggedDamage();
  bool EnteringAfterSeek() const;
  bool Output(AVFrame *frame);
  bool QueuePicture(AVFrame *frame, double pts);
  bool HoldWhilePaused();
  std::shared_ptr<TDisplayFrame> ConvertAhead(AVFrame *frame, double pts);

  const TVideoLinks FLinks;
  const std::string FFileName;
  const int FScalerFlags;
  TPacketQueue FQueue;

  // Set by the read thread before the decoder thread starts, then read-only.
  TCodecContextPtr FCodec;
  AVRational FTimeBase{0, 1};
  AVRational FStreamAspect{0, 1};
  TPictureTurn FTurn;
  AVRational FFrameRate{0, 1};
  int FWidth = 0;
  int FHeight = 0;
  bool FCover = false;
  bool FHasAudio = false;
  std::thread FThread;

  // The decoder thread's.
  double FPredicted = 0;  // time of the next decoded picture
  bool FDamageReported = false;
  double FFrameDuration = 0;  // the step to the next picture
  bool FShowNext = true;      // the first picture after the start or a seek
  int FFlushSerial = 0;       // the seek whose flush it saw last
  double FSkipBefore = 0;     // pictures before this time are not shown
  TFramePtr FLastSkipped;     // the last picture not shown, with its time
  double FLastSkippedPts = 0;
  TSwsPtr FScaler;  // decoded format -> 4:2:0, for picture subtitles
  TDisplayConverter FConverter;
  TConversionCost FConversionCost;  // the wall time the conversions take

  TDecoderErrorWatch FLibraryErrors;
  std::atomic<int> FPictureSerial{0};
  std::atomic<int> FDropsInRow{0};
  std::atomic<int> FDropped{0};

  // The slot.
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  TFramePtr FPicture;  // filled by the decoder thread while FCount is 0
  std::shared_ptr<TDisplayFrame> FReady;
  TQueued FQueued;
  int FCount = 0;
  bool FAborted = false;
};

}  // namespace marvo
