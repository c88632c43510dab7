#include "engine/FrameSlots.h"

#include <cmath>

namespace marvo {

int64_t TFrameSlots::Anchor(double position, double offsetUnit) {
  FAnchored = true;
  FHasLast = false;
  const double phase = position - std::floor(position);
  // A muxer whose time base is the frame itself (AVI) cannot move a stream by part of a frame.
  if (!(offsetUnit > 0) || offsetUnit >= 1) {
    FPhase = 0;
    return 0;
  }
  const int64_t units = std::llround(phase / offsetUnit);
  FPhase = static_cast<double>(units) * offsetUnit;
  return units;
}

int64_t TFrameSlots::Nearest(double position) const {
  return static_cast<int64_t>(std::floor(position - FPhase + 0.5));
}

int64_t TFrameSlots::Choose(double position, double jitter) {
  int64_t slot = Nearest(position);
  if (FHasLast) {
    const int64_t next = FLast + 1;
    if (std::fabs(position - FPhase - static_cast<double>(next)) <= 0.5 + jitter) slot = next;
  }
  FHasLast = true;
  FLast = slot;
  return slot;
}

}  // namespace marvo
