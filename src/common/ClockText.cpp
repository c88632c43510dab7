#include "common/ClockText.h"

#include <cmath>

#include "common/Format.h"

namespace marvo {

std::string FormatClock(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Format("%lld:%.2d:%.2d", static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
}

int64_t NearestSecond(int64_t microseconds) {
  // nearbyint in the default rounding mode sends halves to the even neighbour.
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(microseconds) / 1000000.0));
}

}  // namespace marvo
