#pragma once

// Deep pictures (more than 8 bits a sample, 4:2:0, as phones record HEVC) brought to 8 bits before
// the display's conversion when they are shown at their own size. The scaler turns 8-bit 4:2:0
// into the display's format by a direct path of its own, several times cheaper than its general
// one, which a deep picture takes otherwise: at 3840x2160 that is most of a core at 30 pictures a
// second. Scaled pictures gain nothing: they take the general path either way.

extern "C" {
#include <libavutil/frame.h>
}

namespace marvo {

// 4:2:0 planar YUV with 9 to 16 bits a sample in the machine's order.
bool DeepPlanar420(int format);
// `into` becomes `picture` as 8-bit 4:2:0 of the same size (rounded to the nearest step), reusing
// its buffers while the size stays. False when no memory was left.
bool ReduceTo8Bit(const AVFrame &picture, AVFrame &into);

}  // namespace marvo
