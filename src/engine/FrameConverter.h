#pragma once

// A picture turned into a 24-bit bitmap and back, for the custom frame hook and the preview. The
// bitmap, the BGR work buffer and both scaler contexts are kept from one picture to the next, since
// every picture of a run has the same geometry.

#include "common/Bitmap.h"
#include "engine/HookPluginApi.h"
#include "medialib/AvPtr.h"

namespace marvo {

// A picture in the libraries' layout: four plane pointers and four line sizes. Crop views, hook
// buffers and decoded frames are all handed around as such views; the owner keeps the memory.
using TPictureView = THookPicture;

TPictureView PictureViewOf(const AVFrame &frame);
// Points the frame's planes at the view's (the frame does not take ownership).
void SetFramePlanes(AVFrame &frame, const TPictureView &view);

class TRGBFrameConverter {
 public:
  TRGBFrameConverter() = default;
  ~TRGBFrameConverter();
  TRGBFrameConverter(const TRGBFrameConverter &) = delete;
  TRGBFrameConverter &operator=(const TRGBFrameConverter &) = delete;

  // Fills Bitmap from the picture (pixel format and size as given). False when the libraries offer
  // no conversion from that format: the caller logs "Cannot initialize the toRGB conversion context".
  bool ToBitmap(const TPictureView &picture, AVPixelFormat pixFmt, int width, int height);
  // Writes Bitmap back into the picture that the last ToBitmap read. False when no conversion to the
  // picture's format exists: the caller logs "Cannot initialize the fromRGB conversion context".
  bool FromBitmap(TPictureView &picture);

  // Frees the bitmap, the work buffer and both scalers.
  void Reset();

  TBitmap Bitmap;

 private:
  bool EnsureRgbBuffer(int width, int height);

  SwsContext *FToRgb = nullptr;  // through the library's context cache
  SwsContext *FFromRgb = nullptr;
  TFramePtr FRgb;  // aligned BGR 24-bit rows
  AVPixelFormat FPixFmt = AV_PIX_FMT_NONE;
  int FWidth = 0;
  int FHeight = 0;
};

}  // namespace marvo
