/*
 * Turns a decoded audio frame into interleaved signed 32-bit samples held in a buffer the object
 * owns, and scales such samples in place. The resampler is kept between frames and rebuilt only
 * when the input's description changes. The returned pointer holds good until the next conversion,
 * which reuses the buffer.
 */
#include "engine/DeepSamples.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

uint8_t *TDeepSamples::Convert(AVFrame *frame, int &size) {
  const int channels = frame->ch_layout.nb_channels;
  size = frame->nb_samples * channels * 4;
  if (FBuffer.size() < static_cast<size_t>(size)) FBuffer.resize(static_cast<size_t>(size));
  uint8_t *out = FBuffer.data();
  if (frame->format == AV_SAMPLE_FMT_S32) {
    std::memcpy(out, frame->data[0], static_cast<size_t>(size));
    return out;
  }
  // The union holds a mask only in native order; other orders count as 0.
  const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
  if (!FConverter || FFormat != frame->format || FRate != frame->sample_rate || FChannels != channels ||
      FMask != mask) {
    SwrContext *swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S32, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      throw FFmpegException(Format("Cannot convert %s sample format to %s sample format",
                                   av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)), "s32"));
    }
    FConverter.reset(swr);
    FFormat = frame->format;
    FRate = frame->sample_rate;
    FChannels = channels;
    FMask = mask;
  }
  const int converted = swr_convert(FConverter.get(), &out, frame->nb_samples,
                                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
  // A negative result from the converter becomes a size of 0, not an exception.
  size = std::max(0, converted) * channels * 4;
  return out;
}

void ApplyVolumeS32(uint8_t *samples, int size, int volume) {
  auto *s = reinterpret_cast<int32_t *>(samples);
  const int count = size / 4;
  for (int i = 0; i < count; ++i) {
    // The 64-bit product cannot overflow before the clamp. Adding 128 rounds to nearest: sample 3
    // at volume 128 gives (384 + 128) >> 8 = 2, and 256 leaves samples unchanged.
    const int64_t v = (static_cast<int64_t>(s[i]) * volume + 128) >> 8;
    s[i] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
}

}  // namespace marvo
