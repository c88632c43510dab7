#pragma once

namespace marvo {

struct TFitRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TFitRect &) const = default;
};

// A picture of pictureWidth x pictureHeight stretched into an area of areaWidth x areaHeight keeping
// its shape: it takes the whole width (bars above and below) when it is relatively wider, else the
// whole height (bars left and right); each bar is the nearest integer to half the spare room, a half
// going to the even integer. Empty sizes give an empty rectangle.
TFitRect FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

}  // namespace marvo
