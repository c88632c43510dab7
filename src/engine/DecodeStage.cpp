#include "engine/DecodeStage.h"

#include <utility>

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// Enough packets that the decoder's own frame threads always have the next one at hand; two
// pictures, so that the decoder goes on while the run's thread works on one. More would only hold
// decoded pictures (a few megabytes each) in memory.
constexpr size_t QueuedPackets = 4;
constexpr size_t QueuedPictures = 2;

}  // namespace

TDecoderFacts FactsOf(const AVCodecContext *decoder) {
  return {decoder->framerate, decoder->sample_aspect_ratio};
}

int DecodePacket(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame,
                 const std::function<void(AVFrame *)> &take) {
  int sent = avcodec_send_packet(decoder, packet);
  if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) return -1;
  for (;;) {
    const int result = avcodec_receive_frame(decoder, frame);
    if (result == AVERROR(EAGAIN)) {
      // A decoder with frame threads may want its output read before it takes more input.
      if (sent != AVERROR(EAGAIN)) break;
      sent = avcodec_send_packet(decoder, packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return sent == AVERROR_EOF ? 0 : -1;
      continue;
    }
    if (result == AVERROR_EOF) break;
    if (result < 0) return -1;
    take(frame);
    av_frame_unref(frame);
  }
  return 0;
}

TDecodeStage::TDecodeStage(TCustomFFmpeg &engine, AVCodecContext *decoder) : FEngine(engine), FDecoder(decoder) {
  // Library log lines of the decoder belong to the task, as if its own thread wrote them.
  FThread = std::thread(&TDecodeStage::Run, this, CurrentThreadId());
}

TDecodeStage::~TDecodeStage() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FAbandoned = true;
  }
  FInputChanged.notify_all();
  FOutputChanged.notify_all();
  FEngine.PauseGate.Wake();
  FThread.join();
}

void TDecodeStage::Decode(const AVPacket *packet, const TTake &take) {
  // After the end of the stream the decoder gives nothing more.
  if (!FThread.joinable()) return;
  TInput input;
  if (packet) {
    input.Packet = MakePacket();
    if (!input.Packet || av_packet_ref(input.Packet.get(), packet) < 0) throw FFmpegException("av_mallocz fail");
  }
  const bool end = packet == nullptr;
  std::unique_lock<std::mutex> lock(FLock);
  // Waiting for room, the pictures that come meanwhile are taken: the decoder may be waiting for
  // room for them.
  for (;;) {
    if (!FOutputs.empty()) {
      TOutput output = std::move(FOutputs.front());
      FOutputs.pop_front();
      lock.unlock();
      FOutputChanged.notify_all();
      take(output.Picture);
      lock.lock();
      continue;
    }
    if (FInputs.size() < QueuedPackets) break;
    FOutputChanged.wait(lock, [this] { return !FOutputs.empty() || FInputs.size() < QueuedPackets; });
  }
  FInputs.push_back(std::move(input));
  FInputChanged.notify_one();
  // The pictures ready now; at the end of the stream every one, up to the decoder's last.
  for (;;) {
    if (FOutputs.empty()) {
      if (!end) return;
      FOutputChanged.wait(lock, [this] { return !FOutputs.empty(); });
    }
    TOutput output = std::move(FOutputs.front());
    FOutputs.pop_front();
    lock.unlock();
    FOutputChanged.notify_all();
    if (output.End) break;
    take(output.Picture);
    lock.lock();
  }
  FThread.join();
}

bool TDecodeStage::WaitForInput(TInput &input) {
  std::unique_lock<std::mutex> lock(FLock);
  FInputChanged.wait(lock, [this] { return !FInputs.empty() || FAbandoned; });
  if (FAbandoned) return false;
  input = std::move(FInputs.front());
  FInputs.pop_front();
  lock.unlock();
  FOutputChanged.notify_all();
  return true;
}

void TDecodeStage::PushOutput(TOutput output) {
  std::unique_lock<std::mutex> lock(FLock);
  FOutputChanged.wait(lock, [this] { return FOutputs.size() < QueuedPictures || FAbandoned; });
  if (FAbandoned) return;
  FOutputs.push_back(std::move(output));
  lock.unlock();
  FOutputChanged.notify_all();
}

void TDecodeStage::Run(TThreadId logOwner) {
  const TLogThreadAlias alias(logOwner);
  TFramePtr frame = MakeFrame();
  TInput input;
  while (WaitForInput(input)) {
    FEngine.PauseGate.Wait(FEngine.StopRequested, FAbandoned);
    if (FAbandoned) return;
    const auto push = [this](AVFrame *decoded) {
      TOutput output;
      output.Picture.Frame = MakeFrame();
      if (output.Picture.Frame)
        av_frame_move_ref(output.Picture.Frame.get(), decoded);
      else
        output.Picture.Failed = true;
      output.Picture.Facts = FactsOf(FDecoder);
      PushOutput(std::move(output));
    };
    if (!frame || DecodePacket(FDecoder, input.Packet.get(), frame.get(), push) < 0) {
      TOutput failed;
      failed.Picture.Failed = true;
      PushOutput(std::move(failed));
    }
    if (!input.Packet) {
      TOutput end;
      end.End = true;
      PushOutput(std::move(end));
      return;
    }
  }
}

}  // namespace marvo
