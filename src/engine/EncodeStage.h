#pragma once

// Encoding and writing on a thread of their own. The run's thread reads, decodes and prepares the
// pictures and the sound; what goes to the encoders and the muxers is queued here, in the order the
// run's thread made it, and done by this stage's thread, so a slow encoder and a slow decoder work
// at the same time. The order is kept whole (every muxer gets its packets in the order a run on one
// thread gives them), so the outputs are the same.
//
// The queue holds a few pictures: a decoder that runs ahead waits for the encoder. The stage waits
// at the pause gate before every item, so a pause holds both threads within one picture. A failure
// here (a write error, a stop that broke a write) ends the stage and is raised again on the run's
// thread by the next call that hands it work, or by Finish.

#include <atomic>
#include <exception>
#include <thread>

#include "engine/BoundedQueue.h"
#include "engine/EngineThread.h"
#include "medialib/AvPtr.h"

namespace marvo {

class TCustomFFmpeg;
struct TOutputFile;
struct TOutputStreamState;

// An emitted picture's notes for the preview and the video statistics file, taken on the run's
// thread when the picture was emitted.
struct TEmittedPicture {
  int HookFrame = 0;      // the hook frame count of the picture
  bool FirstCopy = true;  // the first emitted copy of a decoded picture
  bool LastCopy = true;   // the last one: its statistics line is written after it
  int FrameNumber = 0;    // the stream's frame count after the picture
  int64_t SyncPosition = 0;
};

class TEncodeStage {
 public:
  explicit TEncodeStage(TCustomFFmpeg &engine);
  ~TEncodeStage();  // drops what is queued and ends the thread
  TEncodeStage(const TEncodeStage &) = delete;
  TEncodeStage &operator=(const TEncodeStage &) = delete;

  // A frame for the stream's encoder (nullptr: drain it). The frame is referenced, or copied when
  // its planes lie in memory it does not own (a hooked picture), so the caller may reuse its own.
  void Encode(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame, const TEmittedPicture *picture);
  // A packet ready for the muxer (a copied or encoded subtitle packet); its data is taken over.
  void Write(TOutputFile &file, TOutputStreamState &ost, AVPacket *packet);
  // Everything queued is done; then the thread ends. Raises the stage's failure if it had one.
  void Finish();

 private:
  struct TWork {
    TOutputFile *File = nullptr;
    TOutputStreamState *Stream = nullptr;
    TFramePtr Frame;    // to encode
    TPacketPtr Packet;  // to write as it is
    bool Drain = false;
    bool HasPicture = false;
    TEmittedPicture Picture;
  };

  void Run(TThreadId logOwner);
  void Handle(TWork &work);
  void Push(TWork work);
  [[noreturn]] void RaiseFailure();

  TCustomFFmpeg &FEngine;
  TBoundedQueue<TWork> FQueue;
  std::exception_ptr FFailure;          // set by the stage's thread before it aborts the queue
  std::atomic<bool> FAbandoned{false};  // the run is torn down: stop waiting at the pause gate
  std::thread FThread;
};

// Encodes one frame (nullptr: drains the encoder) and does what follows an encoded picture: the
// preview and, with notes, the statistics line. The same on the run's thread and on the stage's.
void EncodeOutputFrame(TCustomFFmpeg &engine, TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame,
                       const TEmittedPicture *picture);

}  // namespace marvo
