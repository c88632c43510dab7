#include "app/SourceFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/Format.h"

namespace marvo {

namespace {

struct TSizeStep {
  const char *Codec;
  int Step;
};

// Encoders that want more than the even sizes of 4:2:0 pictures.
constexpr TSizeStep SizeSteps[] = {{"rv10", 16}, {"rv20", 4}};

// How wide a stored pixel of the source is shown, relative to its height.
double PixelAspect(const TSourcePicture &source) {
  if (source.DisplayAspect <= 0 || source.Width <= 0 || source.Height <= 0) return 1.0;
  return source.DisplayAspect * source.Height / source.Width;
}

int ShownWidthOf(const TSourcePicture &source, int width) {
  const long shown = std::lround(width * PixelAspect(source));
  // Square pixels whose aspect was rounded on the way stay what they are.
  return std::labs(shown - width) <= 1 ? width : static_cast<int>(shown);
}

}  // namespace

int FrameSizeStep(const std::string &videoCodec) {
  for (const TSizeStep &entry : SizeSteps)
    if (videoCodec == entry.Codec) return entry.Step;
  return 2;
}

int FrameSizeWithin(int size, int step) {
  return size - size % step;
}

int ShownWidth(const TSourcePicture &source) {
  return ShownWidthOf(source, source.Width);
}

std::string ShownAspect(const TSourcePicture &source, int width, int height) {
  return Format("%d:%d", ShownWidthOf(source, width), height);
}

void FitCroppedLetterbox(TOutputOptions &out, const TSourcePicture &source, int W, int H) {
  const int cropsWidth = std::max(out.CropLeft, 0) + std::max(out.CropRight, 0);
  const int cropsHeight = std::max(out.CropTop, 0) + std::max(out.CropBottom, 0);
  const int width = source.Width - cropsWidth;
  const int height = source.Height - cropsHeight;
  if ((cropsWidth == 0 && cropsHeight == 0) || width <= 0 || height <= 0)
    return FitLetterbox(out, ShownWidth(source), source.Height, W, H);
  const int shown = ShownWidthOf(source, width);
  if (shown == W && height == H) {
    // The part left fills the frame as it is.
    out.FrameSize = Format("%dx%d", W + cropsWidth, H + cropsHeight);
    out.FrameAspectRatio = Format("%d:%d", W, H);
    return;
  }
  FitLetterbox(out, shown, height, W, H);
}

void KeepSourceFrame(TOutputOptions &out, const TSourcePicture &source, int width, int height, bool fitted) {
  const int extraWidth = source.Width - width;
  const int extraHeight = source.Height - height;
  // Without fitting the engine takes the source's own size, which is fine unless it is not one the
  // encoder takes.
  if (!fitted && extraWidth == 0 && extraHeight == 0) return;
  // Crops are whole pairs of pixels; a last odd row or column is left out by the engine itself when
  // the frame is one short of it.
  const int cropRight = extraWidth - extraWidth % 2;
  const int cropBottom = extraHeight - extraHeight % 2;
  out.CropRight = std::max(out.CropRight, 0) + cropRight;
  out.CropBottom = std::max(out.CropBottom, 0) + cropBottom;
  // The engine takes the crops off the frame size it is given.
  out.FrameSize = Format("%dx%d", width + cropRight, height + cropBottom);
  const int cropsWidth = fitted ? 0 : std::max(out.CropLeft, 0) + out.CropRight - cropRight;
  const int cropsHeight = fitted ? 0 : std::max(out.CropTop, 0) + out.CropBottom - cropBottom;
  out.FrameAspectRatio = ShownAspect(source, width - cropsWidth, height - cropsHeight);
}

}  // namespace marvo
