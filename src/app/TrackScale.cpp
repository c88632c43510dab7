/*
 * Scales between time and pixels in 64-bit integers, rounding down and stopping at the far end of
 * the track.
 */
#include "app/TrackScale.h"

#include <algorithm>

namespace marvo {

int TrackPosition(int64_t positionUs, int64_t durationUs, int maximum) {
  if (durationUs <= 0 || maximum <= 0 || positionUs <= 0) return 0;
  // Multiplied before dividing: 30 s of 120 s on 400 pixels gives 100.
  const int64_t position = static_cast<int64_t>(maximum) * positionUs / durationUs;
  return static_cast<int>(std::min<int64_t>(position, maximum));
}

int64_t TrackTime(int position, int maximum, int64_t durationUs) {
  if (durationUs <= 0 || maximum <= 0 || position <= 0) return 0;
  return durationUs * std::min(position, maximum) / maximum;
}

}  // namespace marvo
