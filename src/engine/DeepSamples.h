#pragma once

// The decoded sound at 32 bits, for the output streams whose lossless encoder keeps the bits of a
// source deeper than 16 (a 24-bit FLAC or WAV). Every other output takes the 16-bit hand-over.

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "medialib/AvPtr.h"

namespace marvo {

class TDeepSamples {
 public:
  // The frame's samples as interleaved signed 32-bit at its own rate and layout; `size` gets the
  // byte count. Throws FFmpegException when the decoder's format cannot be converted.
  uint8_t *Convert(AVFrame *frame, int &size);

 private:
  TSwrPtr FConverter;  // made for the decoder's format, rate and layout; remade when they change
  int FFormat = -1;
  int FRate = 0;
  int FChannels = 0;
  uint64_t FMask = 0;
  std::vector<uint8_t> FBuffer;
};

// The volume rule at 32 bits: volume / 256 of every sample, rounded, held within the range.
void ApplyVolumeS32(uint8_t *samples, int size, int volume);

}  // namespace marvo
