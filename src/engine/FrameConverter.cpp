/*
 * Copies pictures between the libraries' plane layout and a 24-bit bitmap. ToBitmap scales a
 * picture into the BGR work buffer, or reads it directly when it is BGR24 already, then copies the
 * rows to Bitmap and records format and size. FromBitmap goes the same way back and relies on that
 * record, so it needs a successful ToBitmap before it.
 */
#include "engine/FrameConverter.h"

#include <cstring>

namespace marvo {

TPictureView PictureViewOf(const AVFrame &frame) {
  TPictureView view{};
  for (int i = 0; i < 4; ++i) {
    view.data[i] = frame.data[i];
    view.linesize[i] = frame.linesize[i];
  }
  return view;
}

// Just the first four planes change; format, size and buffer references stay, so the view's memory
// must outlive the frame's use of it.
void SetFramePlanes(AVFrame &frame, const TPictureView &view) {
  for (int i = 0; i < 4; ++i) {
    frame.data[i] = view.data[i];
    frame.linesize[i] = view.linesize[i];
  }
}

TRGBFrameConverter::~TRGBFrameConverter() {
  Reset();
}

void TRGBFrameConverter::Reset() {
  Bitmap.SetSize(0, 0);
  FRgb.reset();
  sws_freeContext(FToRgb);
  FToRgb = nullptr;
  sws_freeContext(FFromRgb);
  FFromRgb = nullptr;
  // Without a recorded format FromBitmap refuses to write until the next ToBitmap succeeds.
  FPixFmt = AV_PIX_FMT_NONE;
  FWidth = 0;
  FHeight = 0;
}

bool TRGBFrameConverter::EnsureRgbBuffer(int width, int height) {
  if (FRgb && FRgb->width == width && FRgb->height == height) return true;
  FRgb = MakeFrame();
  if (!FRgb) return false;
  // The library computes the allocation from format, width and height, so they must be set before
  // the buffer is requested.
  FRgb->format = AV_PIX_FMT_BGR24;
  FRgb->width = width;
  FRgb->height = height;
  if (av_frame_get_buffer(FRgb.get(), 0) < 0) {
    FRgb.reset();
    return false;
  }
  return true;
}

bool TRGBFrameConverter::ToBitmap(const TPictureView &picture, AVPixelFormat pixFmt, int width, int height) {
  if (width <= 0 || height <= 0 || !picture.data[0]) return false;
  const uint8_t *rows = picture.data[0];
  int rowStride = picture.linesize[0];
  if (pixFmt != AV_PIX_FMT_BGR24) {
    if (!EnsureRgbBuffer(width, height)) return false;
    // The cached call frees the old context when the geometry or format differs, so its result
    // must replace the stored pointer, even when it is null.
    FToRgb = sws_getCachedContext(FToRgb, width, height, pixFmt, width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr);
    if (!FToRgb) return false;
    sws_scale(FToRgb, picture.data, picture.linesize, 0, height, FRgb->data, FRgb->linesize);
    rows = FRgb->data[0];
    rowStride = FRgb->linesize[0];
  }
  // A stream may change its picture size; the bitmap follows so that no row is written past its end.
  if (Bitmap.Width() != width || Bitmap.Height() != height) Bitmap.SetSize(width, height);
  // Rows are copied one at a time because the source's line size may differ from the bitmap's, for
  // instance through alignment padding.
  for (int y = 0; y < height; ++y)
    std::memcpy(Bitmap.ScanLine(y), rows + static_cast<ptrdiff_t>(y) * rowStride, Bitmap.BytesPerLine());
  FPixFmt = pixFmt;
  FWidth = width;
  FHeight = height;
  return true;
}

bool TRGBFrameConverter::FromBitmap(TPictureView &picture) {
  // Also refuses a bitmap whose size was changed since ToBitmap, as its rows would no longer match
  // the picture's.
  if (FPixFmt == AV_PIX_FMT_NONE || Bitmap.Width() != FWidth || Bitmap.Height() != FHeight) return false;
  // A BGR24 picture is written in place; any other format goes through the work buffer and the
  // second scaler. Either way the picture's planes must be writable.
  uint8_t *rows = FPixFmt == AV_PIX_FMT_BGR24 ? picture.data[0] : FRgb->data[0];
  const int rowStride = FPixFmt == AV_PIX_FMT_BGR24 ? picture.linesize[0] : FRgb->linesize[0];
  for (int y = 0; y < FHeight; ++y)
    std::memcpy(rows + static_cast<ptrdiff_t>(y) * rowStride, Bitmap.ScanLine(y), Bitmap.BytesPerLine());
  if (FPixFmt == AV_PIX_FMT_BGR24) return true;
  FFromRgb = sws_getCachedContext(FFromRgb, FWidth, FHeight, AV_PIX_FMT_BGR24, FWidth, FHeight, FPixFmt, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
  if (!FFromRgb) return false;
  sws_scale(FFromRgb, FRgb->data, FRgb->linesize, 0, FHeight, picture.data, picture.linesize);
  return true;
}

}  // namespace marvo
