/*
 * Tries the full height first, falls back to the full width when the picture comes out too wide,
 * then splits the space left over equally.
 */
#include "player/PictureFit.h"

#include <cmath>

namespace marvo {

namespace {

// Nearest integer, ties to even, with the lowest bit cleared.
int EvenRound(double value) {
  return static_cast<int>(std::nearbyint(value)) & ~1;
}

}  // namespace

float PictureAspect(AVRational streamAspect, AVRational pictureAspect, int width, int height) {
  float aspect = 0;
  if (streamAspect.num != 0)
    aspect = static_cast<float>(av_q2d(streamAspect));
  else if (pictureAspect.num != 0)
    aspect = static_cast<float>(av_q2d(pictureAspect));
  if (aspect <= 0) aspect = 1.0f;
  if (height > 0) aspect *= static_cast<float>(width) / static_cast<float>(height);
  return aspect;
}

TPictureRect FitPicture(int areaWidth, int areaHeight, float aspect) {
  TPictureRect rect;
  rect.Height = areaHeight;
  // In a 1920 x 1080 area, aspect 4:3 gives width 1440 and Left 240; aspect 2.4 gives 2592, too
  // wide, so it becomes 1920 x 800 with Top 140.
  rect.Width = EvenRound(static_cast<double>(rect.Height) * aspect);
  if (rect.Width > areaWidth) {
    rect.Width = areaWidth;
    rect.Height = EvenRound(static_cast<double>(rect.Width) / aspect);
  }
  rect.Left = (areaWidth - rect.Width) / 2;
  rect.Top = (areaHeight - rect.Height) / 2;
  return rect;
}

}  // namespace marvo
