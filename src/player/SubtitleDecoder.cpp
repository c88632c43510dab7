// The subtitle decoder thread and the four-slot subtitle queue: bitmap subtitles wait there until
// the refresh handling blends them into their pictures and lets them expire. Text subtitles go to
// libass instead, as does a subtitle file beside the video.

#include <chrono>
#include <thread>

#include "player/Playback.h"
#include "player/SubtitleBlend.h"
#include "player/SubtitleFile.h"

namespace marvo {

namespace {

constexpr int SubtitleSlots = 4;
constexpr auto PausePoll = std::chrono::milliseconds(10);

}  // namespace

void TPlayback::SubtitleThreadBody() {
  AVCodecContext *codec = FSubtitleCodec.get();
  TQueueEntry entry;
  for (;;) {
    while (FPaused && !FSubtitleQueue.Aborted()) std::this_thread::sleep_for(PausePoll);
    if (FSubtitleQueue.Get(entry) != TQueueGetResult::Got) break;
    if (entry.Kind == TQueueEntryKind::Flush) {
      avcodec_flush_buffers(codec);
      continue;
    }
    if (entry.Kind != TQueueEntryKind::Packet) continue;
    {
      std::unique_lock<std::mutex> lock(FSubtitleLock);
      FSubtitleChanged.wait(lock, [this] { return FSubtitleCount < SubtitleSlots || FSubtitleQueue.Aborted(); });
    }
    if (FSubtitleQueue.Aborted()) break;

    const AVPacket *packet = entry.Packet.get();
    double pts = 0;
    if (packet->pts != AV_NOPTS_VALUE) pts = static_cast<double>(packet->pts) * av_q2d(FSubtitleTimeBase);
    // The write slot is free (counted out), so the thread fills it without the lock.
    TSubtitleSlot &slot = FSubtitles[static_cast<size_t>(FSubtitleWrite)];
    int gotSubtitle = 0;
    const int result = avcodec_decode_subtitle2(codec, &slot.Subtitle, &gotSubtitle, const_cast<AVPacket *>(packet));
    if (result < 0 || !gotSubtitle) continue;
    // Text goes to libass, which keeps every line and draws the one due with each picture.
    if (slot.Subtitle.format != 0) {
      AddTextSubtitle(FTextSubtitles, slot.Subtitle, *packet, FSubtitleTimeBase, 0);
      avsubtitle_free(&slot.Subtitle);
      continue;
    }
    slot.Pts = pts;
    ConvertSubtitlePalettes(slot.Subtitle);
    FSubtitleWrite = (FSubtitleWrite + 1) % SubtitleSlots;
    std::lock_guard<std::mutex> lock(FSubtitleLock);
    ++FSubtitleCount;
  }
}

void TPlayback::OpenSubtitleFile() {
  const std::string path = FindSubtitleFile(FSettings.FileName);
  if (path.empty()) return;
  std::string reason;
  // The side file counts from the start of the video, the pictures from the container's clock.
  if (!LoadSubtitleFile(path, FStartTime / 1000, FTextSubtitles, reason)) Tell(reason);
}

void TPlayback::FreeQueuedSubtitles() {
  std::lock_guard<std::mutex> lock(FSubtitleLock);
  while (FSubtitleCount > 0) {
    avsubtitle_free(&FSubtitles[static_cast<size_t>(FSubtitleRead)].Subtitle);
    FSubtitleRead = (FSubtitleRead + 1) % SubtitleSlots;
    --FSubtitleCount;
  }
}

void TPlayback::ExpireSubtitles(double currentPts) {
  if (FSubtitleStream < 0) return;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(FSubtitleLock);
    changed = FSubtitleStreamChanged;
  }
  if (changed) {
    FreeQueuedSubtitles();
    {
      std::lock_guard<std::mutex> lock(FSubtitleLock);
      FSubtitleStreamChanged = false;
    }
    FSubtitleChanged.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(FSubtitleLock);
  if (FSubtitleCount == 0) return;
  const TSubtitleSlot &current = FSubtitles[static_cast<size_t>(FSubtitleRead)];
  bool expired = currentPts > current.Pts + current.Subtitle.end_display_time / 1000.0;
  if (!expired && FSubtitleCount > 1) {
    const TSubtitleSlot &next = FSubtitles[static_cast<size_t>((FSubtitleRead + 1) % SubtitleSlots)];
    expired = currentPts > next.Pts + next.Subtitle.start_display_time / 1000.0;
  }
  if (!expired) return;
  avsubtitle_free(&FSubtitles[static_cast<size_t>(FSubtitleRead)].Subtitle);
  FSubtitleRead = (FSubtitleRead + 1) % SubtitleSlots;
  --FSubtitleCount;
  lock.unlock();
  FSubtitleChanged.notify_all();
}

void TPlayback::BlendDueSubtitle(AVFrame *picture, double pictureTime) {
  if (FSubtitleStream < 0) return;
  std::lock_guard<std::mutex> lock(FSubtitleLock);
  if (FSubtitleCount == 0) return;
  const TSubtitleSlot &slot = FSubtitles[static_cast<size_t>(FSubtitleRead)];
  if (pictureTime < slot.Pts + slot.Subtitle.start_display_time / 1000.0) return;
  // The picture may share its memory with the decoder's reference frames.
  if (av_frame_make_writable(picture) < 0) return;
  const TYuvPlanes planes{picture->data[0],     picture->data[1],     picture->data[2],
                          picture->linesize[0], picture->linesize[1], picture->linesize[2]};
  for (unsigned i = 0; i < slot.Subtitle.num_rects; ++i)
    BlendSubtitle(planes, *slot.Subtitle.rects[i], picture->width, picture->height);
}

}  // namespace marvo
