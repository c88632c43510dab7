#pragma once

// The picture of a device profile as the devices of its title decode it: 8 bits in 4:2:0, and an
// HDR source (PQ or HLG) tone-mapped to BT.709 SDR, as the quality profiles do. A 10-bit source
// would otherwise make H.264 High 10, which no such device plays, and show its PQ or HLG signal
// as a grey, washed-out picture.

#include <string>
#include <vector>

#include "app/StreamPlan.h"
#include "app/TaskOptionsBuilder.h"

namespace marvo {

// Adds to `out` what the source's picture needs (nothing for an 8-bit 4:2:0 SDR one). `streams` may
// be empty (only the picture's pixel format is known then); what cannot be done goes to `notices`.
void ApplyDevicePicture(const TSourcePicture &source, const std::vector<TSourceStream> &streams, TOutputOptions &out,
                        std::vector<std::string> &notices);

}  // namespace marvo
