// The video decoder thread: decodes the video packets and puts each picture, as 4:2:0, into the
// one-slot picture queue that the refresh handling empties.

#include <chrono>
#include <thread>

#include "common/Format.h"
#include "player/Playback.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

constexpr auto PausePoll = std::chrono::milliseconds(10);

}  // namespace

void TPlayback::VideoThreadBody() {
  AVCodecContext *codec = FVideoCodec.get();
  TFramePtr frame = MakeFrame();
  FLastSkipped = MakeFrame();
  TQueueEntry entry;
  bool running = frame != nullptr && FLastSkipped != nullptr;
  while (running) {
    while (FPaused && !SeekPictureWanted() && !FVideoQueue.Aborted()) std::this_thread::sleep_for(PausePoll);
    if (FVideoQueue.Get(entry) != TQueueGetResult::Got) break;
    if (entry.Kind == TQueueEntryKind::Flush) {
      avcodec_flush_buffers(codec);
      FShowNextPicture = true;
      FFlushSerial = FSeekSerial;
      FSkipBefore = FShowFrom;
      av_frame_unref(FLastSkipped.get());
      continue;
    }
    // A damaged packet is refused and skipped; a drain after a drain is refused too (until a seek
    // flushes the decoder).
    const bool drain = entry.Kind == TQueueEntryKind::Drain;
    int result = avcodec_send_packet(codec, drain ? nullptr : entry.Packet.get());
    entry.Packet.reset();
    if (result < 0 && !drain) ReportDamagedPicture();
    int pictures = ReceivePictures(codec, frame.get(), running);
    if (FCoverPicture && !drain) {
      // A cover is one packet: its picture is wanted now, not kept back for pictures that never
      // come, and no picture at all means a damaged cover.
      if (pictures == 0 && running && avcodec_send_packet(codec, nullptr) >= 0)
        pictures = ReceivePictures(codec, frame.get(), running);
      avcodec_flush_buffers(codec);
      if (pictures == 0) ReportDamagedPicture();
    }
    if (running && drain && FLastSkipped->data[0]) {
      FSkipBefore = 0;
      running = QueuePicture(FLastSkipped.get(), FLastSkippedPts);
      av_frame_unref(FLastSkipped.get());
    }
  }
}

int TPlayback::ReceivePictures(AVCodecContext *codec, AVFrame *frame, bool &running) {
  int pictures = 0, result = 0;
  while (running && (result = avcodec_receive_frame(codec, frame)) >= 0) {
    ++pictures;
    running = OutputPicture(frame);
    av_frame_unref(frame);
  }
  if (running && result != AVERROR(EAGAIN) && result != AVERROR_EOF) ReportDamagedPicture();
  return pictures;
}

void TPlayback::ReportDamagedPicture() {
  // Once per playback: a damaged stream would otherwise say it with every picture.
  if (FDamageReported) return;
  FDamageReported = true;
  Tell(Format(FCoverPicture ? MsgDamagedCover : MsgDamagedPicture, FSettings.FileName.c_str()));
}

bool TPlayback::OutputPicture(AVFrame *frame) {
  double pts = 0;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    pts = static_cast<double>(frame->best_effort_timestamp) * av_q2d(FVideoTimeBase);
  // A picture without a time takes the one predicted from its predecessor.
  if (pts != 0)
    FVideoClockPredicted = pts;
  else
    pts = FVideoClockPredicted;
  double frameDuration = 0;
  if (FVideoFrameRate.num > 0 && FVideoFrameRate.den > 0)
    frameDuration = av_q2d(av_inv_q(FVideoFrameRate));
  else if (frame->pkt_duration > 0)
    frameDuration = static_cast<double>(frame->pkt_duration) * av_q2d(FVideoTimeBase);
  frameDuration += frame->repeat_pict * frameDuration * 0.5;
  FVideoClockPredicted += frameDuration;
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

bool TPlayback::MayDropPicture(double pts, double frameDuration) {
  // The first picture after the start or a seek is always shown, and a cover too.
  if (!HasAudio() || FCoverPicture || FPaused || FDropsInRow >= MaxDropsInRow) return false;
  if (!PictureLate(pts, MasterClock(), frameDuration)) return false;
  ++FDropsInRow;
  ++FDroppedPictures;
  return true;
}

bool TPlayback::QueuePicture(AVFrame *frame, double pts) {
  {
    std::unique_lock<std::mutex> lock(FPictureLock);
    FPictureChanged.wait(lock, [this] { return FPictureCount < 1 || FVideoAborted; });
    if (FVideoAborted) return false;
  }
  if (frame->width <= 0 || frame->height <= 0) return true;
  const bool droppable = !FShowNextPicture;
  if (droppable && MayDropPicture(pts, FFrameDuration)) return true;

  // The slot is the video thread's until it is counted in again. The picture stays in the
  // decoder's format: the display converts it once, at the panel's size. Only picture subtitles,
  // blended into the planes of a 4:2:0 picture, need it converted here.
  av_frame_unref(FPicture.get());
  if (frame->format == AV_PIX_FMT_YUV420P || !FBitmapSubtitles) {
    if (av_frame_ref(FPicture.get(), frame) < 0) return true;
  } else {
    FPictureScaler.reset(sws_getCachedContext(FPictureScaler.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                              AV_PIX_FMT_YUV420P, FSettings.ScalerFlags, nullptr, nullptr, nullptr));
    if (!FPictureScaler) {
      Log(ltError, MsgConversionContext);
      return false;
    }
    FPicture->format = AV_PIX_FMT_YUV420P;
    FPicture->width = frame->width;
    FPicture->height = frame->height;
    if (av_frame_get_buffer(FPicture.get(), 0) < 0) return true;
    sws_scale(FPictureScaler.get(), frame->data, frame->linesize, 0, frame->height, FPicture->data, FPicture->linesize);
    FPicture->sample_aspect_ratio = frame->sample_aspect_ratio;
  }
  FShowNextPicture = false;
  FPictureSerial = FFlushSerial;
  {
    std::lock_guard<std::mutex> lock(FPictureLock);
    FPicturePts = pts;
    FPictureDroppable = droppable;
    FPictureDuration = FFrameDuration;
    FPictureCount = 1;
  }
  return true;
}

}  // namespace marvo
