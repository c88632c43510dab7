#pragma once

// Where a picture goes in the display area: as large as fits, keeping its aspect ratio, centred.

extern "C" {
#include <libavutil/rational.h>
}

namespace marvo {

struct TPictureRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The shown shape of a picture: the stream's sample aspect ratio when it has one, else the
// picture's own, else square pixels; times width / height.
float PictureAspect(AVRational streamAspect, AVRational pictureAspect, int width, int height);

// Both sides come out even (the pictures are 4:2:0); the area around the rectangle is left as it is.
TPictureRect FitPicture(int areaWidth, int areaHeight, float aspect);

}  // namespace marvo
