#pragma once

// Interlaced sources (a DVD, a broadcast recording, a camcorder's 1080i) made progressive for the
// outputs that are progressive: a picture of two fields half a picture period apart shows combs on
// every movement when a progressive player shows it whole.

#include <string>

#include "app/StreamPlan.h"

namespace marvo {

// The engine option line that deinterlaces `picture` for a progressive output: every picture when
// its field order says it is interlaced, those whose two fields are found to be apart in time
// when it does not say, none when it says it is progressive.
std::string DeinterlaceLine(const TSourceStream &picture);

}  // namespace marvo
