#include "player/VideoPipeline.h"

#include <chrono>
#include <system_error>

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "player/FrameTiming.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr auto PausePoll = std::chrono::milliseconds(10);

}  // namespace

TVideoPipeline::TVideoPipeline(TVideoLinks links, std::string fileName, int scalerFlags)
    : FLinks(std::move(links)),
      FFileName(std::move(fileName)),
      FScalerFlags(scalerFlags),
      FConverter(FLinks.Frames, scalerFlags),
      FPicture(MakeFrame()) {}

TVideoPipeline::~TVideoPipeline() {
  Close();
}

bool TVideoPipeline::Start(TCodecContextPtr codec, AVFormatContext &context, AVStream &stream, bool hasAudio) {
  FCodec = std::move(codec);
  FTimeBase = stream.time_base;
  FTurn = TPictureTurn::OfStream(&stream);
  FStreamAspect = FTurn.DisplayedSampleAspect(stream.sample_aspect_ratio);
  FFrameRate = av_guess_frame_rate(&context, &stream, nullptr);
  FWidth = FTurn.DisplayedWidth(FCodec->width, FCodec->height);
  FHeight = FTurn.DisplayedHeight(FCodec->width, FCodec->height);
  FCover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  FHasAudio = hasAudio;
  try {
    FThread = std::thread([this] { ThreadBody(); });
  } catch (const std::system_error &) {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FCodec.reset();
    return false;
  }
  return true;
}

void TVideoPipeline::Close() {
  FQueue.Abort();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FAborted = true;
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
  FQueue.Flush();
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  FCodec.reset();
}

void TVideoPipeline::Flush() {
  FQueue.Flush();
  FQueue.PutMarker(TQueueEntryKind::Flush);
}

void TVideoPipeline::ThreadBody() {
  AVCodecContext *codec = FCodec.get();
  TFramePtr frame = MakeFrame();
  FLastSkipped = MakeFrame();
  TQueueEntry entry;
  bool running = frame != nullptr && FLastSkipped != nullptr;
  while (running) {
    while (FLinks.Paused && !SeekPictureWanted() && !FQueue.Aborted()) std::this_thread::sleep_for(PausePoll);
    if (FQueue.Get(entry) != TQueueGetResult::Got) break;
    if (entry.Kind == TQueueEntryKind::Flush) {
      avcodec_flush_buffers(codec);
      FShowNext = true;
      FFlushSerial = FLinks.SeekSerial;
      FSkipBefore = FLinks.ShowFrom;
      av_frame_unref(FLastSkipped.get());
      continue;
    }
    // A damaged packet is refused and skipped; a drain after a drain is refused too (until a seek
    // flushes the decoder).
    const bool drain = entry.Kind == TQueueEntryKind::Drain;
    const int result = avcodec_send_packet(codec, drain ? nullptr : entry.Packet.get());
    entry.Packet.reset();
    if (result < 0 && !drain) ReportDamage();
    int pictures = ReceivePictures(codec, frame.get(), running);
    ReportLoggedDamage();
    if (FCover && !drain) {
      // A cover is one packet: its picture is wanted now, not kept back for pictures that never
      // come, and no picture at all means a damaged cover.
      if (pictures == 0 && running && avcodec_send_packet(codec, nullptr) >= 0)
        pictures = ReceivePictures(codec, frame.get(), running);
      avcodec_flush_buffers(codec);
      if (pictures == 0) ReportDamage();
    }
    if (running && drain && FLastSkipped->data[0]) {
      FSkipBefore = 0;
      running = QueuePicture(FLastSkipped.get(), FLastSkippedPts);
      av_frame_unref(FLastSkipped.get());
    }
  }
}

int TVideoPipeline::ReceivePictures(AVCodecContext *codec, AVFrame *frame, bool &running) {
  int pictures = 0, result = 0;
  while (running && (result = avcodec_receive_frame(codec, frame)) >= 0) {
    ++pictures;
    // What the decoder logged on its way to this picture is weighed before the picture counts as the
    // first one after a seek: the codec's frame threads log while the decoder thread waits here.
    ReportLoggedDamage();
    // A damaged slice the decoder concealed still makes a picture, with blocks guessed from its
    // neighbours: the user sees them, so it is damage as much as a packet the decoder refuses.
    if ((frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) && !EnteringAfterSeek())
      ReportDamage();
    running = Output(frame);
    av_frame_unref(frame);
  }
  if (running && result != AVERROR(EAGAIN) && result != AVERROR_EOF) ReportDamage();
  return pictures;
}

void TVideoPipeline::ReportDamage() {
  // Once per playback: a damaged stream would otherwise say it with every picture.
  if (FDamageReported) return;
  FDamageReported = true;
  FLinks.Tell(Format(FCover ? MsgDamagedCover : MsgDamagedPicture, FFileName.c_str()));
}

bool TVideoPipeline::EnteringAfterSeek() const {
  // After a seek, until its first picture, the decoder meets references it never saw (the group of
  // pictures was entered in its middle), which is no damage of the file.
  return FFlushSerial != 0 && FShowNext;
}

void TVideoPipeline::ReportLoggedDamage() {
  // Some decoders (HEVC) conceal a damaged slice without a mark on the picture: only the line they
  // log tells.
  if (FLibraryErrors.TakeError() && !EnteringAfterSeek()) ReportDamage();
}

bool TVideoPipeline::Output(AVFrame *frame) {
  double pts = 0;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    pts = static_cast<double>(frame->best_effort_timestamp) * av_q2d(FTimeBase);
  // A picture without a time takes the one predicted from its predecessor.
  if (pts != 0)
    FPredicted = pts;
  else
    pts = FPredicted;
  double frameDuration = 0;
  if (FFrameRate.num > 0 && FFrameRate.den > 0)
    frameDuration = av_q2d(av_inv_q(FFrameRate));
  else if (frame->pkt_duration > 0)
    frameDuration = static_cast<double>(frame->pkt_duration) * av_q2d(FTimeBase);
  frameDuration += frame->repeat_pict * frameDuration * 0.5;
  FPredicted += frameDuration;
  FFrameDuration = frameDuration;
  // An exact seek decodes from the key frame before its position; the pictures on the way there
  // are not shown.
  if (pts < FSkipBefore - frameDuration / 2) {
    // Kept for a seek past the last picture: that one is shown when the stream ends.
    av_frame_unref(FLastSkipped.get());
    if (av_frame_ref(FLastSkipped.get(), frame) >= 0) FLastSkippedPts = pts;
    return true;
  }
  FSkipBefore = 0;
  av_frame_unref(FLastSkipped.get());
  return QueuePicture(frame, pts);
}

bool TVideoPipeline::DropIfLate(double pts, double frameDuration, double readyIn) {
  if (!FHasAudio || FCover || FLinks.Paused || FDropsInRow >= MaxDropsInRow) return false;
  if (!PictureLate(pts, FLinks.MasterClock() + readyIn, frameDuration)) return false;
  ++FDropsInRow;
  ++FDropped;
  return true;
}

bool TVideoPipeline::QueuePicture(AVFrame *frame, double pts) {
  if (frame->width <= 0 || frame->height <= 0) return true;
  if (!HoldWhilePaused()) return true;
  const bool droppable = !FShowNext;
  // A picture that would be late once converted is dropped before its conversion.
  if (droppable && DropIfLate(pts, FFrameDuration, FConversionCost.Expected())) return true;
  // Converted before the slot is free: the next picture is then ready while the one in the slot
  // waits for its instant.
  std::shared_ptr<TDisplayFrame> ready = ConvertAhead(frame, pts);
  {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FCount < 1 || FAborted; });
    if (FAborted) return false;
  }
  // Paused meanwhile: this one waits too, unless a seek asked for it.
  if (!HoldWhilePaused()) return true;

  // The slot is the decoder thread's until it is counted in again. The decoded picture goes with
  // the converted one: the display converts it again after a resize. Picture subtitles are blended
  // into the planes of a 4:2:0 picture, so with them it is converted to that here.
  av_frame_unref(FPicture.get());
  if (frame->format == AV_PIX_FMT_YUV420P || !FLinks.PictureSubtitles()) {
    if (av_frame_ref(FPicture.get(), frame) < 0) return true;
  } else {
    FScaler.reset(sws_getCachedContext(FScaler.release(), frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                       AV_PIX_FMT_YUV420P, FScalerFlags, nullptr, nullptr, nullptr));
    if (!FScaler) {
      FLinks.Log(ltError, MsgConversionContext);
      return false;
    }
    FPicture->format = AV_PIX_FMT_YUV420P;
    FPicture->width = frame->width;
    FPicture->height = frame->height;
    if (av_frame_get_buffer(FPicture.get(), 0) < 0) return true;
    sws_scale(FScaler.get(), frame->data, frame->linesize, 0, frame->height, FPicture->data, FPicture->linesize);
    FPicture->sample_aspect_ratio = frame->sample_aspect_ratio;
  }
  FShowNext = false;
  FPictureSerial = FFlushSerial;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueued = {pts, droppable, FFrameDuration};
    FReady = std::move(ready);
    FCount = 1;
  }
  return true;
}

bool TVideoPipeline::HoldWhilePaused() {
  // Paused, only the picture a seek asked for is shown: the decoder's next pictures (frame threads
  // hand several over at once) wait for the resume, and one that a newer seek made stale is let go.
  while (!FShowNext && FLinks.Paused && !SeekPictureWanted() && !FQueue.Aborted())
    std::this_thread::sleep_for(PausePoll);
  return !(FLinks.Paused && FFlushSerial != FLinks.SeekSerial.load());
}

std::shared_ptr<TDisplayFrame> TVideoPipeline::ConvertAhead(AVFrame *frame, double pts) {
  // Picture subtitles are blended in before the conversion, which the event thread does then.
  if (FLinks.PictureSubtitles()) return nullptr;
  const int64_t start = WallMicroseconds();
  std::shared_ptr<TDisplayFrame> ready;
  // A picture that cannot be converted here is left to the event thread, which says why.
  if (FConverter.Convert(frame, pts, FTurn, FStreamAspect, FLinks.DisplayArea(), ready) !=
      TDisplayConverter::TResult::Made)
    return nullptr;
  FConversionCost.Note(static_cast<double>(WallMicroseconds() - start) / 1000000.0);
  return ready;
}

bool TVideoPipeline::Peek(TQueued &picture) const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FCount == 0) return false;
  picture = FQueued;
  return true;
}

void TVideoPipeline::Take(AVFrame *into, std::shared_ptr<TDisplayFrame> &ready) {
  // The slot is counted in, so the decoder thread does not touch the picture now.
  av_frame_unref(into);
  av_frame_move_ref(into, FPicture.get());
  {
    std::lock_guard<std::mutex> lock(FLock);
    ready = std::move(FReady);
    FCount = 0;
  }
  FChanged.notify_all();
}

void TVideoPipeline::Drop() {
  av_frame_unref(FPicture.get());
  std::shared_ptr<TDisplayFrame> dropped;
  {
    std::lock_guard<std::mutex> lock(FLock);
    dropped = std::move(FReady);
    FCount = 0;
  }
  FChanged.notify_all();
}

}  // namespace marvo
