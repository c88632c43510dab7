/*
 * Decodes one subtitle stream on its own thread: bitmap subtitles enter a ring of four slots, text
 * goes to libass. The thread takes packets from the queue, decodes into the slot at FWrite and
 * raises FCount; on the display side BlendDue draws the slot at FRead and Expire releases it.
 * FCount, changed under FLock, decides which side owns a slot. A full ring holds the thread until
 * a slot is released or the queue is aborted.
 */
#include "player/SubtitlePath.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "medialib/LibraryLoader.h"
#include "player/SubtitleBlend.h"
#include "player/SubtitleFile.h"

namespace marvo {

namespace {

constexpr int SubtitleSlots = 4;
constexpr auto PausePoll = std::chrono::milliseconds(10);

}  // namespace

TSubtitlePath::TSubtitlePath(const std::atomic<bool> &paused) : FPaused(paused) {}

TSubtitlePath::~TSubtitlePath() {
  // A std::thread destroyed while joinable ends the program, so the join in Close must come first.
  Close();
}

bool TSubtitlePath::Start(TCodecContextPtr codec, AVRational timeBase) {
  const bool text = IsTextSubtitleCodec(codec->codec_id);
  if (text && !FText.Start(codec->subtitle_header, codec->subtitle_header_size)) return false;
  FCodec = std::move(codec);
  FTimeBase = timeBase;
  FPictureSubtitles = !text;
  try {
    // The new thread reads FCodec and FTimeBase without a lock, so both are set before this line.
    FThread = std::thread([this] { ThreadBody(); });
  } catch (const std::system_error &) {
    FPictureSubtitles = false;
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    FCodec.reset();
    return false;
  }
  FStarted = true;
  return true;
}

bool TSubtitlePath::LoadFile(const std::string &path, int64_t offsetMs, std::string &reason) {
  return LoadSubtitleFile(path, offsetMs, FText, reason);
}

void TSubtitlePath::Close() {
  FQueue.Abort();
  {
    // Passing through FLock between Abort and the notify closes a gap: a decoder thread that had
    // just tested its wait condition is asleep by now and gets the wake-up instead of missing it.
    std::lock_guard<std::mutex> lock(FLock);
    FStreamChanged = true;
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
  FQueue.Flush();
  FreeQueued();
  FStarted = false;
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  FCodec.reset();
}

void TSubtitlePath::Flush() {
  FQueue.Flush();
  // Put in after the queue is emptied, so the marker stands ahead of the packets from the new
  // position.
  FQueue.PutMarker(TQueueEntryKind::Flush);
}

void TSubtitlePath::ThreadBody() {
  AVCodecContext *codec = FCodec.get();
  TQueueEntry entry;
  for (;;) {
    while (FPaused && !FQueue.Aborted()) std::this_thread::sleep_for(PausePoll);
    if (FQueue.Get(entry) != TQueueGetResult::Got) break;
    if (entry.Kind == TQueueEntryKind::Flush) {
      avcodec_flush_buffers(codec);
      continue;
    }
    if (entry.Kind != TQueueEntryKind::Packet) continue;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FChanged.wait(lock, [this] { return FCount < SubtitleSlots || FQueue.Aborted(); });
    }
    if (FQueue.Aborted()) break;

    const AVPacket *packet = entry.Packet.get();
    double pts = 0;
    if (packet->pts != AV_NOPTS_VALUE) pts = static_cast<double>(packet->pts) * av_q2d(FTimeBase);
    // The write slot is free (counted out), so the thread fills it without the lock.
    TSlot &slot = FSlots[static_cast<size_t>(FWrite)];
    int gotSubtitle = 0;
    const int result = avcodec_decode_subtitle2(codec, &slot.Subtitle, &gotSubtitle, const_cast<AVPacket *>(packet));
    if (result < 0 || !gotSubtitle) continue;
    // Text goes to libass, which keeps every line and draws the one due with each picture.
    if (slot.Subtitle.format != 0) {
      AddTextSubtitle(FText, slot.Subtitle, *packet, FTimeBase, 0);
      avsubtitle_free(&slot.Subtitle);
      continue;
    }
    slot.Pts = pts;
    ConvertSubtitlePalettes(slot.Subtitle);
    FWrite = (FWrite + 1) % SubtitleSlots;
    // The slot is filled before the count rises under FLock, so a reader that sees the new count
    // sees a finished subtitle.
    std::lock_guard<std::mutex> lock(FLock);
    ++FCount;
  }
}

void TSubtitlePath::FreeQueued() {
  std::lock_guard<std::mutex> lock(FLock);
  // FRead moves on once for each counted slot and so ends up equal to FWrite: from 3 with two
  // waiting it goes to 0, then 1.
  while (FCount > 0) {
    avsubtitle_free(&FSlots[static_cast<size_t>(FRead)].Subtitle);
    FRead = (FRead + 1) % SubtitleSlots;
    --FCount;
  }
}

void TSubtitlePath::Expire(double pictureTime) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(FLock);
    changed = FStreamChanged;
  }
  if (changed) {
    FreeQueued();
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStreamChanged = false;
    }
    FChanged.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(FLock);
  if (FCount == 0) return;
  const TSlot &current = FSlots[static_cast<size_t>(FRead)];
  // With Pts 10 (seconds) and an end of 2500 (milliseconds) the subtitle goes after 12.5.
  bool expired = pictureTime > current.Pts + current.Subtitle.end_display_time / 1000.0;
  if (!expired && FCount > 1) {
    const TSlot &next = FSlots[static_cast<size_t>((FRead + 1) % SubtitleSlots)];
    // A following subtitle whose start has passed pushes out the current one before its own end.
    // At most one slot is released here per call.
    expired = pictureTime > next.Pts + next.Subtitle.start_display_time / 1000.0;
  }
  if (!expired) return;
  avsubtitle_free(&FSlots[static_cast<size_t>(FRead)].Subtitle);
  FRead = (FRead + 1) % SubtitleSlots;
  --FCount;
  lock.unlock();
  FChanged.notify_all();
}

void TSubtitlePath::BlendDue(AVFrame *picture, double pictureTime) {
  // Held until the blending is done, so the rectangles cannot be freed meanwhile. Only the start
  // time is tested below; the end is left to Expire.
  std::lock_guard<std::mutex> lock(FLock);
  if (FCount == 0) return;
  const TSlot &slot = FSlots[static_cast<size_t>(FRead)];
  if (pictureTime < slot.Pts + slot.Subtitle.start_display_time / 1000.0) return;
  // The picture may share its memory with the decoder's reference frames.
  if (av_frame_make_writable(picture) < 0) return;
  const TYuvPlanes planes{picture->data[0],     picture->data[1],     picture->data[2],
                          picture->linesize[0], picture->linesize[1], picture->linesize[2]};
  for (unsigned i = 0; i < slot.Subtitle.num_rects; ++i)
    BlendSubtitle(planes, *slot.Subtitle.rects[i], picture->width, picture->height);
}

void TSubtitlePath::DrawText(TDisplayPicture &picture, int videoWidth, int videoHeight, double pictureTime) {
  // Seconds become whole milliseconds, rounded: 12.3456 gives 12346.
  FText.Draw(picture, videoWidth, videoHeight, std::llround(pictureTime * 1000.0));
}

}  // namespace marvo
