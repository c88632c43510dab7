#pragma once

#include <cstdint>

namespace marvo {

// The volume rule on interleaved signed 16-bit samples: s := (s x volume + 128) >> 8, clipped to the
// 16-bit range; 256 leaves the samples unchanged.
void ApplyAudioVolume(uint8_t *samples, int size, int volume);

}  // namespace marvo
