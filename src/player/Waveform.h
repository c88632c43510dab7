#pragma once

// The picture of a file without video: the sound's recent samples drawn as white bars on black,
// one band per channel. The audio callback appends what it plays; the event thread draws.

#include <array>
#include <cstdint>
#include <mutex>

#include "player/DisplayPicture.h"

namespace marvo {

class TWaveformRing {
 public:
  static constexpr int Size = 131072;

  void Append(const int16_t *samples, int count);

  // What DrawWaveform needs, taken at one moment.
  struct TView {
    std::array<int16_t, Size> Samples;
    int WriteIndex = 0;
  };
  void Copy(TView &view) const;

 private:
  mutable std::mutex FLock;
  std::array<int16_t, Size> FSamples{};
  int FWriteIndex = 0;
};

struct TWaveformClock {
  bool Paused = false;
  int64_t BufferedBytes = 0;         // decoded bytes not yet handed to the device
  int64_t SinceLastCallbackUs = -1;  // negative: no callback yet
  int SampleRate = 0;
  int Channels = 1;
};

// Draws into `bitmap` (its size is the area). `lastStart` keeps the start point between calls; while
// paused it is drawn from again, so the picture stands still.
void DrawWaveform(TDisplayPicture &bitmap, const TWaveformRing::TView &ring, const TWaveformClock &clock,
                  int &lastStart);

}  // namespace marvo
