#pragma once

// Decoding of one picture stream on a thread of its own. The run's thread reads the packets and
// hands them over; this stage's thread feeds the decoder and queues the pictures it gives back; the
// run's thread takes them in the decoder's order and does the picture work (sync, crop, scale, pad,
// filters, hooks) while the decoder goes on with the next ones. The decoder gives the same pictures
// as on the run's thread, in the same order: only the moment the run's thread sees them moves, as
// if the decoder had a few pictures more of delay.
//
// Both queues are small (a few packets in, a couple of pictures out), so memory stays where one
// thread keeps it. The run's thread never waits for room for a packet while pictures are waiting for
// it, so neither side waits for the other in a circle. The stage waits at the pause gate before
// every packet, so a pause holds it within one picture.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/EngineThread.h"
#include "medialib/AvPtr.h"

namespace marvo {

class TCustomFFmpeg;

// What the picture work needs of the decoder besides the picture, as the decoder said it when it
// gave the picture (the decoder's own fields change on the decoding thread).
struct TDecoderFacts {
  AVRational FrameRate{0, 1};
  AVRational SampleAspect{0, 1};
};
TDecoderFacts FactsOf(const AVCodecContext *decoder);

// Sends the packet (nullptr = end of stream) and hands every frame the decoder gives back to
// `take`; the frame is unreferenced after it. Negative when the decoder refused the packet or a
// frame; the frames before the refusal were handed over.
int DecodePacket(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame,
                 const std::function<void(AVFrame *)> &take);

struct TDecodedPicture {
  TFramePtr Frame;  // null for a refusal
  TDecoderFacts Facts;
  bool Failed = false;  // the decoder refused a packet or a picture here (the decoding goes on)
};

class TDecodeStage {
 public:
  using TTake = std::function<void(TDecodedPicture &)>;

  TDecodeStage(TCustomFFmpeg &engine, AVCodecContext *decoder);
  ~TDecodeStage();  // drops what is queued and ends the thread
  TDecodeStage(const TDecodeStage &) = delete;
  TDecodeStage &operator=(const TDecodeStage &) = delete;

  // Hands over a new reference to the packet and every picture decoded so far to `take`, in order.
  // nullptr ends the stream: every picture left in the decoder goes to `take`, and the thread ends.
  // An exception from `take` leaves the stage as it is; the destructor ends it.
  void Decode(const AVPacket *packet, const TTake &take);

 private:
  struct TInput {
    TPacketPtr Packet;  // null: the end of the stream
  };
  struct TOutput {
    TDecodedPicture Picture;
    bool End = false;  // the decoder is drained
  };

  void Run(TThreadId logOwner);
  bool WaitForInput(TInput &input);
  void PushOutput(TOutput output);

  TCustomFFmpeg &FEngine;
  AVCodecContext *const FDecoder;
  std::mutex FLock;
  std::condition_variable FInputChanged;   // a packet came, or the stage was abandoned
  std::condition_variable FOutputChanged;  // a picture came, or a packet or picture was taken
  std::deque<TInput> FInputs;
  std::deque<TOutput> FOutputs;
  std::atomic<bool> FAbandoned{false};  // the run is torn down: every wait ends
  std::thread FThread;
};

}  // namespace marvo
