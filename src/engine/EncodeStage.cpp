#include "engine/EncodeStage.h"

#include <utility>

#include "engine/CustomFFmpeg.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// A few pictures and the sound between them: enough to smooth out pictures that take longer to
// encode than others, little enough that memory stays where one thread would keep it.
constexpr size_t QueuedItems = 8;

bool Within(const uint8_t *pointer, const AVBufferRef *buffer) {
  return buffer && pointer >= buffer->data && pointer < buffer->data + buffer->size;
}

// Whether every plane of the frame lies in one of its own buffers, so a reference keeps it intact.
bool OwnsPlanes(const AVFrame *frame) {
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane]; ++plane) {
    bool owned = false;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && !owned; ++i) owned = Within(frame->data[plane], frame->buf[i]);
    if (!owned) return false;
  }
  return frame->extended_data == frame->data;
}

// A frame that stays valid however the caller reuses its own: a new reference to the same buffers,
// or a copy when the planes lie in memory the frame does not own (a hook's buffer).
TFramePtr DetachedFrame(const AVFrame *frame) {
  if (frame->buf[0] && OwnsPlanes(frame)) return TFramePtr(av_frame_clone(frame));
  TFramePtr copy = MakeFrameLike(frame);
  if (!copy || av_frame_copy(copy.get(), frame) < 0) return nullptr;
  return copy;
}

}  // namespace

void EncodeOutputFrame(TCustomFFmpeg &engine, TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame,
                       const TEmittedPicture *picture) {
  const int size = engine.EncodeFrameAndWrite(file, ost, frame);
  if (!frame || ost.Encoder->codec_type != AVMEDIA_TYPE_VIDEO) return;
  if (size > 0 && engine.PreviewFlags != 0 && picture)
    engine.RunPostHooks(const_cast<AVFrame *>(frame), ost.Encoder, picture->HookFrame);
  if (!picture || engine.VStatsFileName.empty()) return;
  // The line tells of the last packet any copy of the picture gave.
  if (picture->FirstCopy) ost.StatsFrameSize = 0;
  if (size > 0) ost.StatsFrameSize = size;
  if (picture->LastCopy && ost.StatsFrameSize > 0)
    engine.WriteVideoStats(file, ost, ost.StatsFrameSize, picture->FrameNumber, picture->SyncPosition);
}

TEncodeStage::TEncodeStage(TCustomFFmpeg &engine) : FEngine(engine), FQueue(QueuedItems) {
  // Library log lines of the encoders and muxers belong to the task, as if its own thread wrote them.
  FThread = std::thread(&TEncodeStage::Run, this, CurrentThreadId());
}

TEncodeStage::~TEncodeStage() {
  if (!FThread.joinable()) return;
  FQueue.Abort();
  FAbandoned = true;
  FEngine.PauseGate.Wake();
  FThread.join();
}

void TEncodeStage::Encode(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame,
                          const TEmittedPicture *picture) {
  TWork work;
  work.File = &file;
  work.Stream = &ost;
  work.Drain = frame == nullptr;
  if (frame) {
    work.Frame = DetachedFrame(frame);
    if (!work.Frame)
      throw FFmpegException(ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                                                                          : "Audio encoding failed");
  }
  if (picture) {
    work.HasPicture = true;
    work.Picture = *picture;
  }
  Push(std::move(work));
}

void TEncodeStage::Write(TOutputFile &file, TOutputStreamState &ost, AVPacket *packet) {
  TWork work;
  work.File = &file;
  work.Stream = &ost;
  work.Packet = MakePacket();
  if (!work.Packet) throw FFmpegException("av_mallocz fail");
  av_packet_move_ref(work.Packet.get(), packet);
  Push(std::move(work));
}

void TEncodeStage::Push(TWork work) {
  if (!FQueue.Push(std::move(work))) RaiseFailure();
}

void TEncodeStage::Finish() {
  FQueue.Close();
  if (FThread.joinable()) FThread.join();
  if (FFailure) std::rethrow_exception(FFailure);
}

void TEncodeStage::RaiseFailure() {
  // The stage's thread records its failure before it aborts the queue, and the push saw the abort
  // under the queue's lock: the failure is visible here.
  if (FFailure) std::rethrow_exception(FFailure);
  throw FFmpegException("Video encoding failed");
}

void TEncodeStage::Run(TThreadId logOwner) {
  const TLogThreadAlias alias(logOwner);
  try {
    while (std::optional<TWork> work = FQueue.Pop()) {
      FEngine.PauseGate.Wait(FEngine.StopRequested, FAbandoned);
      if (FAbandoned) return;
      Handle(*work);
    }
  } catch (...) {
    FFailure = std::current_exception();
    FQueue.Abort();
  }
}

void TEncodeStage::Handle(TWork &work) {
  if (work.Packet) {
    TOutputStreamState &ost = *work.Stream;
    FEngine.WriteOutputPacket(work.File->Context.get(), work.Packet.get(), ost.Encoder, ost.Output->BitstreamFilters);
    return;
  }
  EncodeOutputFrame(FEngine, *work.File, *work.Stream, work.Frame.get(), work.HasPicture ? &work.Picture : nullptr);
}

void TCustomFFmpeg::EmitFrame(TOutputFile &file, TOutputStreamState &ost, const AVFrame *frame,
                              const TEmittedPicture *picture) {
  if (RunTables && RunTables->EncodeStage)
    RunTables->EncodeStage->Encode(file, ost, frame, picture);
  else
    EncodeOutputFrame(*this, file, ost, frame, picture);
}

void TCustomFFmpeg::EmitPacket(TOutputFile &file, TOutputStreamState &ost, AVPacket *packet) {
  if (RunTables && RunTables->EncodeStage)
    RunTables->EncodeStage->Write(file, ost, packet);
  else
    WriteOutputPacket(file.Context.get(), packet, ost.Encoder, ost.Output->BitstreamFilters);
}

}  // namespace marvo
