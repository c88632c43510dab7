/*
 * Turns a decoded picture, fits it into the area and scales it into a pooled frame. The fit uses
 * the turned picture's size, so turning comes first. The scaler and the 8-bit picture are reused
 * between calls.
 */
#include "player/DisplayConverter.h"

#include "player/PictureDepth.h"
#include "player/PictureFit.h"
#include "player/ScalerChoice.h"

namespace marvo {

TDisplayConverter::TResult TDisplayConverter::Convert(AVFrame *stored, double pts, const TPictureTurn &turn,
                                                      AVRational streamAspect, TAreaSize area,
                                                      std::shared_ptr<TDisplayFrame> &frame) {
  // A portrait video stored lying on its side is shown upright, as its display matrix says.
  const AVFrame *picture = FTurner.Turn(stored, turn);
  if (!picture) return TResult::Failed;
  const float aspect = PictureAspect(streamAspect, picture->sample_aspect_ratio, picture->width, picture->height);
  const TPictureRect rect = FitPicture(area.Width, area.Height, aspect);
  if (rect.Width <= 0 || rect.Height <= 0) return TResult::Nothing;
  // Only an unscaled picture qualifies: 1920x1080 shown at 1920x1080 does, at 1280x720 not. If the
  // reduction fails, the scaler gets the deep picture itself.
  if (FReduced && rect.Width == picture->width && rect.Height == picture->height && DeepPlanar420(picture->format) &&
      ReduceTo8Bit(*picture, *FReduced))
    picture = FReduced.get();
  // Ownership is given up first because this call frees the old context when the parameters
  // differ; otherwise it would be freed twice.
  FScaler.reset(sws_getCachedContext(
      FScaler.release(), picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), rect.Width,
      rect.Height, TDisplayPicture::PixelFormat,
      DisplayScalerFlags(picture->width, picture->height, rect.Width, rect.Height, FScalerFlags), nullptr, nullptr,
      nullptr));
  if (!FScaler) return TResult::Failed;
  // Taken after the last early return, so `frame` changes only when the result is Made. A reused
  // frame may still have another size.
  frame = FPool->Take();
  if (frame->Picture.Width() != rect.Width || frame->Picture.Height() != rect.Height)
    frame->Picture.SetSize(rect.Width, rect.Height);
  uint8_t *target[4] = {frame->Picture.ScanLine(0), nullptr, nullptr, nullptr};
  const int targetPitch[4] = {frame->Picture.BytesPerLine(), 0, 0, 0};
  sws_scale(FScaler.get(), picture->data, picture->linesize, 0, picture->height, target, targetPitch);
  frame->Left = rect.Left;
  frame->Top = rect.Top;
  frame->AreaWidth = area.Width;
  frame->AreaHeight = area.Height;
  frame->Pts = pts;
  return TResult::Made;
}

}  // namespace marvo
