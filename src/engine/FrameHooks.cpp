/*
 * Runs deinterlacing, the custom hook and the hook plugins on a decoded picture before the rest of
 * the engine uses it. PreprocessVideoFrame decides which of them apply, prepares the result in
 * HookBuffer and finally makes the picture refer to that buffer, so the decoder's own memory is
 * not drawn on. HookAction and UsingHooks carry the decision from one picture to the next, and
 * ReleaseFrameHooks drops the buffers and the previewer.
 */
#include <exception>
#include <string>

#include "engine/CustomFFmpeg.h"
#include "engine/Deinterlacer.h"
#include "engine/PictureGeometry.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// The picture's own description wins over the codec's: a stream may change size between pictures.
void PictureFormat(const AVFrame &picture, const AVCodecContext *codec, AVPixelFormat &pixFmt, int &width,
                   int &height) {
  const bool ownFormat = picture.format >= 0 && picture.width > 0 && picture.height > 0;
  pixFmt = ownFormat ? static_cast<AVPixelFormat>(picture.format) : codec->pix_fmt;
  width = ownFormat ? picture.width : codec->width;
  height = ownFormat ? picture.height : codec->height;
}

// Points the frame at the buffers of `source` (one more reference on them); the frame's own
// properties (time, interlacing, picture type, quality) stay.
bool ShareBuffers(AVFrame &frame, const AVFrame &source) {
  // All new references are taken before the frame is touched, so a failure halfway releases them
  // and leaves the frame as it was.
  AVBufferRef *refs[AV_NUM_DATA_POINTERS] = {};
  for (int i = 0; i < AV_NUM_DATA_POINTERS && source.buf[i]; ++i) {
    refs[i] = av_buffer_ref(source.buf[i]);
    if (!refs[i]) {
      for (AVBufferRef *&ref : refs) av_buffer_unref(&ref);
      return false;
    }
  }
  // Entries beyond the source's last buffer are null in refs, so any surplus buffers of the frame
  // are released too.
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    av_buffer_unref(&frame.buf[i]);
    frame.buf[i] = refs[i];
    frame.data[i] = source.data[i];
    frame.linesize[i] = source.linesize[i];
  }
  // Must point at the frame's own array; the source's array belongs to another frame.
  frame.extended_data = frame.data;
  return true;
}

}  // namespace

bool TCustomFFmpeg::EnsureHookBuffer(AVPixelFormat pixFmt, int width, int height) {
  if (HookBuffer && HookBuffer->format == pixFmt && HookBuffer->width == width && HookBuffer->height == height)
    // The encoder may still hold the previous hooked picture; it keeps that one.
    return MakeWritableForOverwrite(HookBuffer.get());
  // HookBuffer is replaced after the allocation succeeds; pictures still sharing the old buffer
  // keep it through their references.
  TFramePtr buffer = MakePicture(pixFmt, width, height);
  if (!buffer) return false;
  HookBuffer = std::move(buffer);
  return true;
}

void TCustomFFmpeg::PreprocessVideoFrame(TInputStreamState &ist, AVFrame *picture) {
  ++HookFrameCount;
  const int64_t pts = ist.Pts;
  // Decides whether the plugins see this picture. A before-hook handler takes precedence over the
  // time ranges, and with neither present HookAction keeps its value.
  if (!OnCustomHookProc && UsingHooks) {
    if (OnBeforeHookProc) {
      try {
        OnBeforeHookProc(this, pts, HookAction);
      } catch (const std::exception &e) {
        Log(0, std::string("Error occurs OnBeforeHook: ") + e.what());
        // A throwing handler counts as a stop request, so it is not asked again for later
        // pictures.
        HookAction = haStop;
      }
      if (HookAction == haStop) UsingHooks = false;
    } else if (!HookRanges.empty()) {
      HookAction = haIgnore;
      const int last = static_cast<int>(HookRanges.size()) - 1;
      // The search starts at the last range that matched, so ranges need ascending times. With
      // ranges 0-10 and 20-30, pts 5 continues, 15 is ignored, 25 moves HookRangeIndex to 1, and
      // 35 lies past the last range and ends the hooks.
      for (int i = HookRangeIndex; i <= last; ++i) {
        const THookRange &range = HookRanges[i];
        if (range.StartTime <= pts && pts <= range.EndTime) {
          HookRangeIndex = i;
          HookAction = haContinue;
          break;
        }
        if (i == last && range.EndTime < pts) {
          HookAction = haStop;
          UsingHooks = false;
        }
      }
    }
  }

  const bool customHook = OnCustomHookProc && (!OnCustomHookWantedProc || OnCustomHookWantedProc(this));
  const bool plugins = UsingHooks && HookAction == haContinue;
  if (!DoDeinterlace && !customHook && !plugins) return;

  AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  PictureFormat(*picture, ist.Decoder, pixFmt, width, height);
  // Without a buffer the picture goes on as decoded, neither deinterlaced nor hooked.
  if (!EnsureHookBuffer(pixFmt, width, height)) {
    Log(0, "hook buf malloc error.");
    return;
  }
  const TPictureView decoded = PictureViewOf(*picture);
  TPictureView hooked = PictureViewOf(*HookBuffer);
  if (DoDeinterlace && !DeinterlacePicture(hooked, decoded, pixFmt, width, height)) {
    Log(0, "Deinterlacing failed.");
    // The hooks then work on a copy: the decoded picture may be a reference picture of the decoder,
    // and drawing on it would spoil the pictures decoded after it.
    if (!customHook && !plugins) return;
    CopyPicture(hooked, decoded, pixFmt, width, height);
  } else if (!DoDeinterlace) {
    CopyPicture(hooked, decoded, pixFmt, width, height);
  }

  // The custom hook excludes the plugins for the same picture.
  if (customHook)
    RunCustomHook(HookBuffer.get(), ist.Decoder, pts);
  else if (plugins)
    ProcessHookPlugins(&hooked, pixFmt, width, height, pts);

  // On failure the picture keeps its decoded buffers and the work done in HookBuffer is not seen.
  if (!ShareBuffers(*picture, *HookBuffer)) Log(0, "hook buf malloc error.");
}

bool TCustomFFmpeg::FrameToBitmap(TRGBFrameConverter &converter, const AVFrame &picture, const AVCodecContext *codec) {
  AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  PictureFormat(picture, codec, pixFmt, width, height);
  if (converter.ToBitmap(PictureViewOf(picture), pixFmt, width, height)) return true;
  Log(0, "Cannot initialize the toRGB conversion context");
  return false;
}

void TCustomFFmpeg::RunCustomHook(AVFrame *picture, AVCodecContext *decoder, int64_t pts) {
  // A failed conversion counts as a stop, since the handler would have no bitmap to draw on.
  bool stopHook = !FrameToBitmap(HookConverter, *picture, decoder);
  if (!stopHook) {
    bool update = true;
    try {
      OnCustomHookProc(this, HookConverter.Bitmap, HookFrameCount, pts, update, stopHook);
    } catch (const std::exception &e) {
      Log(0, std::string("Error occurs OnCustomHook: ") + e.what());
      // The bitmap may be half drawn, so it is not written back. The hook stays active for the
      // next picture unless the handler had set stopHook before it threw.
      update = false;
    }
    // Independent of stopHook: a handler that asks to stop can still have its last drawing kept.
    if (update) {
      TPictureView view = PictureViewOf(*picture);
      if (!HookConverter.FromBitmap(view)) {
        Log(0, "Cannot initialize the fromRGB conversion context");
        stopHook = true;
      }
    }
  }
  if (stopHook) {
    // Clearing the callback ends the custom hook, and clearing UsingHooks keeps the plugins from
    // taking over on later pictures.
    OnCustomHookProc = nullptr;
    HookAction = haStop;
    UsingHooks = false;
  }
}

void TCustomFFmpeg::ReleaseFrameHooks() {
  HookBuffer.reset();
  HookConverter.Reset();
  std::shared_ptr<TPreviewer> previewer;
  {
    std::lock_guard<std::mutex> lock(PreviewFlagsLock());
    // Moved out under the lock but released at the end of the function, so a previewer destroyed
    // here is not torn down while the lock is held.
    previewer = std::move(PreviewState.Previewer);
  }
  PreviewState.Converter.Reset();
  PreviewState.LastUpdate = 0;
}

}  // namespace marvo
