#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/time.h>
}

#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

struct TPreviewerFactoryHolder {
  std::mutex Lock;
  TPreviewerFactory Factory;
};

TPreviewerFactoryHolder &FactoryHolder() {
  static TPreviewerFactoryHolder holder;
  return holder;
}

constexpr uint8_t PreviewWindowBit = 1;
constexpr uint8_t PreviewBitmapBit = 2;

}  // namespace

void SetPreviewerFactory(TPreviewerFactory factory) {
  TPreviewerFactoryHolder &holder = FactoryHolder();
  std::lock_guard<std::mutex> lock(holder.Lock);
  holder.Factory = std::move(factory);
}

std::unique_ptr<TPreviewer> CreatePreviewer() {
  TPreviewerFactory factory;
  {
    TPreviewerFactoryHolder &holder = FactoryHolder();
    std::lock_guard<std::mutex> lock(holder.Lock);
    factory = holder.Factory;
  }
  return factory ? factory() : nullptr;
}

std::mutex &PreviewFlagsLock() {
  static std::mutex lock;
  return lock;
}

void TCustomFFmpeg::SetPreviewFlags(uint8_t flags) {
  std::shared_ptr<TPreviewer> closed;
  {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    if ((PreviewFlags & PreviewWindowBit) && !(flags & PreviewWindowBit)) closed = std::move(PreviewState.Previewer);
    PreviewFlags = flags;
  }
  // The window is let go outside the lock; its own destructor hands it to the main thread.
}

void TCustomFFmpeg::RunPostHooks(AVFrame *picture, AVCodecContext *encoder, int hookFrame) {
  // The lock is held only to read and change the flags and the window pointer, never while a
  // picture is converted or shown: the main thread takes the same lock to change the flags and
  // must never wait for a task that in turn waits for the main thread.
  uint8_t flags = 0;
  std::shared_ptr<TPreviewer> previewer;
  {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    flags = PreviewFlags;
    previewer = PreviewState.Previewer;
  }
  const int64_t now = av_gettime();
  if (now - PreviewState.LastUpdate <= PreviewInterval) return;
  const int64_t pts =
      picture->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(picture->pts, encoder->time_base, AV_TIME_BASE_Q);

  uint8_t failed = 0;
  bool madePreviewer = false;
  if ((flags & PreviewBitmapBit) && OnPreviewBitmapProc) {
    if (FrameToBitmap(PreviewState.Converter, *picture, encoder)) {
      OnPreviewBitmapProc(this, PreviewState.Converter.Bitmap, hookFrame, pts);
      PreviewState.LastUpdate = now;
    } else {
      failed = PreviewBitmapBit;
    }
  } else if (flags & PreviewWindowBit) {
    if (!FrameToBitmap(PreviewState.Converter, *picture, encoder)) {
      failed = PreviewWindowBit;
    } else {
      if (!previewer) {
        previewer = CreatePreviewer();
        madePreviewer = previewer != nullptr;
      }
      if (!previewer || !previewer->ShowFrame(PreviewState.Converter.Bitmap, hookFrame, pts)) failed = PreviewWindowBit;
      PreviewState.LastUpdate = now;
    }
  }
  if (!failed && !madePreviewer) return;

  std::shared_ptr<TPreviewer> closed;
  {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    // The main thread may have changed the flags meanwhile: only the failed kind is switched off,
    // and a new window is kept only while the window is still wanted.
    if (madePreviewer && !(failed & PreviewWindowBit) && (PreviewFlags & PreviewWindowBit) && !PreviewState.Previewer)
      PreviewState.Previewer = previewer;
    if (failed) {
      const uint8_t cleared = PreviewFlags & ~failed;
      if ((PreviewFlags & PreviewWindowBit) && !(cleared & PreviewWindowBit))
        closed = std::move(PreviewState.Previewer);
      PreviewFlags = cleared;
    }
  }
}

}  // namespace marvo
