#pragma once

// The frame of a profile that keeps the source's size, and the shape in which the source's picture
// is shown. A source's stored size need not be one an encoder takes (a camera clip of 720x405), and
// its pixels need not be square (a DVD stores a 16:9 picture in 720x576).

#include <string>

#include "app/TaskOptionsBuilder.h"

namespace marvo {

// The step that the encoder's frame width and height must be a multiple of.
int FrameSizeStep(const std::string &videoCodec);

// The largest multiple of `step` that is not above `size`.
int FrameSizeWithin(int size, int step);

// The width of the source's picture as it is shown (square pixels), for fitting it into a frame.
int ShownWidth(const TSourcePicture &source);

// The aspect "W:H" in which `width` x `height` stored pixels of the source are shown.
std::string ShownAspect(const TSourcePicture &source, int width, int height);

// The letterbox fitting of the part of the source that the crop in `out` (normalised) leaves, by
// the shape that part is shown in, into W x H: a cropped picture keeps its pixels' shape. The
// engine takes the crops off the frame size it is given.
void FitCroppedLetterbox(TOutputOptions &out, const TSourcePicture &source, int W, int H);

// Gives an output that keeps the source's size (`width` x `height`, the source's size rounded down
// to the encoder's step) that frame: what lies beyond it is cropped away, never scaled, and the
// picture keeps the shape it is shown in. `fitted`: the letterbox fitting has set the frame already.
void KeepSourceFrame(TOutputOptions &out, const TSourcePicture &source, int width, int height, bool fitted);

}  // namespace marvo
