#pragma once

// Play times as the windows show them beside their players.

#include <cstdint>
#include <string>

namespace marvo {

// "H:MM:SS" with as many hour digits as needed; a negative time counts as 0 (3723 -> "1:02:03").
std::string FormatClock(int64_t seconds);

// Whole seconds of a time in microseconds, to the nearest second with halves going to the even one.
int64_t NearestSecond(int64_t microseconds);

}  // namespace marvo
