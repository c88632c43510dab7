#pragma once

// A small deinterlacer for pictures of 8-bit planar formats: every row becomes a blend of itself and
// its two neighbours (1/4, 1/2, 1/4), which removes the comb of interlaced fields at the price of a
// little vertical sharpness.

#include "engine/FrameConverter.h"

namespace marvo {

// Deinterlaces `source` into `target` (both width x height in pixFmt; they must not overlap). False
// when the format is not one whose planes hold one byte per sample.
bool DeinterlacePicture(TPictureView &target, const TPictureView &source, AVPixelFormat pixFmt, int width, int height);

}  // namespace marvo
