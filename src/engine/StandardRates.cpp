/*
 * Decides whether a frame rate fits the 16-bit time base of certain codecs and picks the closest
 * entry of a fixed table when it does not; other codecs keep their rate unchanged.
 */
#include "engine/StandardRates.h"

#include <iterator>

namespace marvo {

namespace {

// The largest time base denominator the MPEG-4 Part 2 and H.263 headers hold.
constexpr int MaxShortTimeBase = (1 << 16) - 1;

// The {0, 0} entry ends the table: av_find_nearest_q_idx searches until it meets a zero
// denominator.
constexpr AVRational StandardRates[] = {{24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},
                                        {50, 1},       {60000, 1001}, {60, 1}, {0, 0}};

bool ShortTimeBase(AVCodecID codecId) {
  switch (codecId) {
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
      return true;
    default:
      return false;
  }
}

}  // namespace

AVRational RateTheEncoderTakes(AVCodecID codecId, AVRational rate) {
  if (!ShortTimeBase(codecId) || rate.num <= 0 || rate.den <= 0) return rate;
  const AVRational reduced = av_make_q(rate.num, rate.den);
  if (reduced.num <= MaxShortTimeBase && reduced.den <= MaxShortTimeBase) return rate;
  // 90000/2999 is about 30.01: 90000 exceeds 65535, and 30/1 lies nearer than 30000/1001.
  return StandardRates[av_find_nearest_q_idx(reduced, StandardRates)];
}

}  // namespace marvo
