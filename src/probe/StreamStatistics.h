#pragma once

#include <cstdint>

namespace marvo {

class TCustomAVProbe;

// The bit rate a muxer noted in a stream's tags, in bit/s: the stream's average over the whole
// file. Matroska files made with mkvmerge carry such statistics ("BPS", or "NUMBER_OF_BYTES" with
// "DURATION"; older versions add "-eng" to the names), since the container states no rate of its
// own. 0 when the stream has none, or the index is no stream of the probe's file.
int64_t TaggedBitRate(const TCustomAVProbe &probe, int streamIndex);

}  // namespace marvo
