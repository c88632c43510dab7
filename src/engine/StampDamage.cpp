#include "engine/StampDamage.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace marvo {

namespace {

constexpr int64_t WindowSlackUs = 1000000;

int64_t Microseconds(int64_t stamp, AVRational timeBase) {
  return av_rescale_q(stamp, timeBase, AVRational{1, 1000000});
}

}  // namespace

TStampWindow StampWindowOf(const AVFormatContext *file) {
  TStampWindow window;
  if (!file || file->duration <= 0 || file->duration == AV_NOPTS_VALUE ||
      file->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    return window;
  const int64_t start = file->start_time != AV_NOPTS_VALUE ? file->start_time : 0;
  // The length comes from headers or from the stamps at the file's ends, which may be a little off
  // (a last sound block, a last picture's duration): a tenth more, and at least a second, is allowed.
  const int64_t slack = std::max<int64_t>(WindowSlackUs, file->duration / 10);
  window.Known = true;
  window.FirstUs = start - slack;
  window.LastUs = start + file->duration + slack;
  return window;
}

bool ClearDamagedStamps(AVPacket *packet, AVRational timeBase, const TStampWindow &window, double slackSeconds) {
  const auto outside = [&](int64_t stamp) {
    if (stamp == AV_NOPTS_VALUE || !window.Known) return false;
    const int64_t us = Microseconds(stamp, timeBase);
    return us < window.FirstUs || us > window.LastUs;
  };
  bool cleared = false;
  if (outside(packet->dts)) {
    packet->dts = AV_NOPTS_VALUE;
    cleared = true;
  }
  const bool farFromDts = packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE &&
                          std::llabs(Microseconds(packet->pts, timeBase) - Microseconds(packet->dts, timeBase)) >
                              static_cast<int64_t>(slackSeconds * 1000000.0);
  if (outside(packet->pts) || farFromDts) {
    packet->pts = AV_NOPTS_VALUE;
    cleared = true;
  }
  // A duration longer than the whole file moves the stream's time as far as a stamp would: the
  // stream's own rate says how long the unit lasts instead.
  if (window.Known && packet->duration > 0 &&
      Microseconds(packet->duration, timeBase) > window.LastUs - window.FirstUs) {
    packet->duration = 0;
    cleared = true;
  }
  return cleared;
}

bool ClearStampsFarAhead(AVPacket *packet, AVRational timeBase, int64_t nextUs, double slackSeconds) {
  const int64_t slack = static_cast<int64_t>(slackSeconds * 1000000.0);
  bool cleared = false;
  for (int64_t *stamp : {&packet->dts, &packet->pts}) {
    if (*stamp == AV_NOPTS_VALUE || Microseconds(*stamp, timeBase) - nextUs <= slack) continue;
    *stamp = AV_NOPTS_VALUE;
    cleared = true;
  }
  if (packet->duration > 0 && Microseconds(packet->duration, timeBase) > slack) {
    packet->duration = 0;
    cleared = true;
  }
  return cleared;
}

}  // namespace marvo
