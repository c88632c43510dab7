#pragma once

#include "common/Bitmap.h"
#include "medialib/AvPtr.h"

namespace marvo::probe {

// Turns decoded pictures into 24-bit BGR bitmaps of the same size. The scaler and its aligned
// target buffer are kept between pictures, since a probe converts one picture after another of
// the same stream.
class TBgrConverter {
 public:
  // Resizes `bitmap` to the picture and fills it. False when the libraries offer no conversion
  // from the picture's format (the bitmap's content is then undefined).
  bool Convert(const AVFrame &frame, TBitmap &bitmap);
  // Frees the scaler and the buffer.
  void Reset();
  int BufferSize() const { return FBufferSize; }

 private:
  TSwsPtr FScaleContext;
  TAvBufferPtr FBuffer;
  int FBufferSize = 0;
};

}  // namespace marvo::probe
