#pragma once

// The levels of H.264 and H.265 that players of a device class promise to decode, and the limits a
// stream must keep to be one of them: a picture size and rate, and a bit rate that the decoder's
// buffer can take. An encoder at constant quality keeps none of these by itself: a noisy, busy
// scene can need twice the rate its level allows, and a phone or TV stutters or refuses it.

#include <string>
#include <vector>

#include "app/StreamPlan.h"
#include "app/TaskOptionsBuilder.h"

namespace marvo {

class TIniDocument;

struct TLevelLimit {
  int Idc = 0;          // level x 10 (40 = 4.0)
  long MaxBitRate = 0;  // bit/s, for the profile the encoder makes (H.264 High, H.265 Main/Main 10)
  long MaxBuffer = 0;   // bits
};

// The lowest level from 3.0 up (what every player of today decodes) that holds `width` x `height`
// pictures at `fps` (0: unknown, counted as 30); Idc 0 for a picture larger than the highest level.
TLevelLimit H264LevelFor(int width, int height, double fps);
TLevelLimit HevcLevelFor(int width, int height, double fps);

// Adds to the engine option `lines` what signals the level for `encoder` (libx264 or libx265) and
// holds the rate and buffer within it; nothing for other encoders or a picture no level holds.
void AddLevelLimits(std::string &lines, const std::string &encoder, int width, int height, double fps);

// The same for the picture that `out` makes of `source` (its frame size less the crops, its rate or
// the source's), when the profile's "Level" key is "auto": the quality profiles made for a class
// of players.
void AddProfileLevelLimits(const TIniDocument &profiles, int profile, const std::string &encoder,
                           const TSourcePicture &source, const std::vector<TSourceStream> &streams,
                           TOutputOptions &out);

}  // namespace marvo
