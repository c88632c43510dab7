#pragma once

// Frame rates an encoder can signal. The MPEG-4 Part 2 and H.263 family writes the time base in 16
// bits: a phone's variable-rate clip at 90 kHz (a rate of 90000/2999) cannot be written as it is,
// and such an output takes the standard rate nearest to it instead.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

namespace marvo {

// `rate` when the encoder of `codecId` can signal it, else the nearest standard rate.
AVRational RateTheEncoderTakes(AVCodecID codecId, AVRational rate);

}  // namespace marvo
