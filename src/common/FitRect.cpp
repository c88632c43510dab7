/*
 * Computes where a picture goes when scaled into an area without distortion, by comparing the two
 * shrink factors and centring along the side with room to spare.
 */
#include "common/FitRect.h"

#include <cmath>

namespace marvo {

TFitRect FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return {};
  const double a = static_cast<double>(pictureWidth) / areaWidth;
  const double b = static_cast<double>(pictureHeight) / areaHeight;
  TFitRect fit{0, 0, areaWidth, areaHeight};
  if (a >= b) {
    // 1920 x 1080 in 800 x 600: a is 2.4, b is 1.8, the scaled height 450, each bar 75.
    const int bar = static_cast<int>(std::nearbyint((areaHeight - pictureHeight / a) / 2));
    fit.Top = bar;
    fit.Height = areaHeight - 2 * bar;
  } else {
    const int bar = static_cast<int>(std::nearbyint((areaWidth - pictureWidth / b) / 2));
    fit.Left = bar;
    fit.Width = areaWidth - 2 * bar;
  }
  return fit;
}

}  // namespace marvo
