#pragma once

// Between play times and the positions of a track bar whose maximum is its width in pixels. A bar
// without positions (maximum 0) or a source without a known length maps everything to the start.

#include <cstdint>

namespace marvo {

// The position that shows `positionUs` of a source `durationUs` long, within 0..maximum.
int TrackPosition(int64_t positionUs, int64_t durationUs, int maximum);
// The time, in microseconds, that the position stands for.
int64_t TrackTime(int position, int maximum, int64_t durationUs);

}  // namespace marvo
