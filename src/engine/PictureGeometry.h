#pragma once

// Crop views and padding on pictures in any byte-addressable pixel format. A crop view only moves
// plane pointers, so no picture is copied to crop it; padding paints the border from a row of the
// pad colour made once per run.

#include "engine/FrameConverter.h"

namespace marvo {

// A view of `picture` that starts `top` rows down and `left` columns in (both even, as the crop and
// pad options require). False for formats whose pixels are not whole bytes (bit-packed, hardware).
bool OffsetPictureView(const TPictureView &picture, AVPixelFormat pixFmt, int top, int left, TPictureView &view);

// Paints the border of a picture in the pad colour (given as Y, U, V; RGB formats get the colour
// converted).
class TPadPainter {
 public:
  // Makes the colour row for pictures of this format and width. False when the format cannot be
  // painted (bit-packed, paletted, floating point, hardware, Bayer).
  bool Prepare(AVPixelFormat pixFmt, int width, int colorY, int colorU, int colorV);
  bool Prepared() const { return FColorRow != nullptr; }
  bool PreparedFor(AVPixelFormat pixFmt, int width) const { return FColorRow && FPixFmt == pixFmt && FWidth == width; }
  // Paints everything of the picture (Prepare's width x height) outside the inner rectangle left by
  // the four pad sizes.
  void PaintBorder(TPictureView &picture, int height, int top, int bottom, int left, int right) const;

 private:
  TFramePtr FColorRow;
  AVPixelFormat FPixFmt = AV_PIX_FMT_NONE;
  int FWidth = 0;
};

// Copies a width x height picture into another view of the same format.
void CopyPicture(TPictureView &target, const TPictureView &source, AVPixelFormat pixFmt, int width, int height);

}  // namespace marvo
