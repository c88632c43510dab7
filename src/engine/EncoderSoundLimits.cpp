#include "engine/EncoderSoundLimits.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

// Opus and Vorbis store more than two channels in the Vorbis channel order, which defines one
// layout for each count from 3 to 8; libopus refuses any other, and neither encoder lists them.
const AVChannelLayout *VorbisOrderLayouts() {
  static const std::vector<AVChannelLayout> layouts = [] {
    const uint64_t masks[] = {AV_CH_LAYOUT_MONO,    AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND,
                              AV_CH_LAYOUT_QUAD,    AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
                              AV_CH_LAYOUT_6POINT1, AV_CH_LAYOUT_7POINT1};
    std::vector<AVChannelLayout> list(std::size(masks) + 1);  // ends with a zeroed layout
    for (size_t i = 0; i < std::size(masks); ++i) av_channel_layout_from_mask(&list[i], masks[i]);
    return list;
  }();
  return layouts.data();
}

// The layouts the encoder takes, ending with a zeroed one; nullptr when it takes any.
const AVChannelLayout *AcceptedLayouts(const AVCodec *encoder) {
  if (encoder->ch_layouts) return encoder->ch_layouts;
  if (encoder->id == AV_CODEC_ID_OPUS || encoder->id == AV_CODEC_ID_VORBIS) return VorbisOrderLayouts();
  return nullptr;
}

int CommonChannels(const AVChannelLayout &a, const AVChannelLayout &b) {
  if (a.order != AV_CHANNEL_ORDER_NATIVE || b.order != AV_CHANNEL_ORDER_NATIVE) return 0;
  return av_popcount64(a.u.mask & b.u.mask);
}

std::string LayoutName(const AVChannelLayout &layout) {
  char text[128] = {0};
  if (av_channel_layout_describe(&layout, text, sizeof text) < 0) return Format("%d channels", layout.nb_channels);
  return text;
}

// The default layout of a count when the context names none (a WAV without a channel mask).
AVChannelLayout DescribedLayout(const AVChannelLayout &layout) {
  AVChannelLayout described{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
    av_channel_layout_default(&described, layout.nb_channels);
  else
    av_channel_layout_copy(&described, &layout);
  return described;
}

bool IsLossless(const AVCodec *encoder) {
  const AVCodecDescriptor *descriptor = avcodec_descriptor_get(encoder->id);
  return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
}

bool IsInteger(AVSampleFormat format) {
  format = av_get_packed_sample_fmt(format);
  return format == AV_SAMPLE_FMT_U8 || format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S32 ||
         format == AV_SAMPLE_FMT_S64;
}

// The encoder's narrowest integer format of at least `bytes` per sample, packed or planar;
// AV_SAMPLE_FMT_NONE without one.
AVSampleFormat IntegerFormatOf(const AVCodec *encoder, int bytes) {
  AVSampleFormat best = AV_SAMPLE_FMT_NONE;
  if (!encoder->sample_fmts) return best;
  for (const AVSampleFormat *format = encoder->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format) {
    const int size = av_get_bytes_per_sample(*format);
    if (!IsInteger(*format) || size < bytes) continue;
    if (best == AV_SAMPLE_FMT_NONE || size < av_get_bytes_per_sample(best)) best = *format;
  }
  return best;
}

std::string StreamText(const TOutputStreamState &ost) {
  return Format("#%d.%d", ost.FileIndex, ost.StreamIndex);
}

void FitRate(TCustomFFmpeg &e, TOutputStreamState &ost, const AVCodec *encoder) {
  AVCodecContext *enc = ost.Encoder;
  const int rate = NearestEncoderRate(encoder, enc->sample_rate);
  if (rate == enc->sample_rate) return;
  e.Log(1, Format("Output stream %s: the %s encoder does not take %d Hz; the sound is resampled to %d Hz, the "
                  "nearest rate it takes",
                  StreamText(ost).c_str(), encoder->name, enc->sample_rate, rate));
  enc->sample_rate = rate;
  enc->time_base = {1, rate};
  ost.Stream->time_base = enc->time_base;
}

void FitLayout(TCustomFFmpeg &e, TOutputStreamState &ost, const AVCodec *encoder) {
  AVCodecContext *enc = ost.Encoder;
  AVChannelLayout wanted = DescribedLayout(enc->ch_layout);
  AVChannelLayout nearest = NearestEncoderLayout(encoder, wanted);
  if (av_channel_layout_compare(&nearest, &wanted) != 0) {
    const bool mixedDown = nearest.nb_channels < wanted.nb_channels;
    e.Log(1, Format("Output stream %s: the %s encoder does not take the %s layout; the sound is %s %s",
                    StreamText(ost).c_str(), encoder->name, LayoutName(wanted).c_str(),
                    mixedDown ? "mixed down to" : "laid out as", LayoutName(nearest).c_str()));
    av_channel_layout_uninit(&enc->ch_layout);
    av_channel_layout_copy(&enc->ch_layout, &nearest);
    // Channels that change places (side to back) are moved by the resampler, as a mix-down is.
    ost.AudioResample = true;
  }
  av_channel_layout_uninit(&wanted);
  av_channel_layout_uninit(&nearest);
}

// A lossless encoder gets a sample format that holds every bit of an integer source (the first
// one an encoder lists may be narrower: WavPack's is 8-bit), unless another format was asked for
// than the one the input gave. A source deeper than 16 bits reaches it at 32 bits.
void KeepDepth(TCustomFFmpeg &e, TOutputStreamState &ost, const TInputStreamState &ist, const AVCodec *encoder) {
  AVCodecContext *enc = ost.Encoder;
  const AVCodecParameters *source = ist.Stream->codecpar;
  const AVSampleFormat sourceFormat = static_cast<AVSampleFormat>(source->format);
  if (!IsLossless(encoder) || !IsInteger(sourceFormat) || e.AudioSampleFmt != source->format) return;
  const bool deep = DeeperThan16Bits(source);
  // What reaches the encoder is 16-bit unless the source is deeper.
  const int bytes = deep ? 4 : std::min(2, av_get_bytes_per_sample(sourceFormat));
  if (!IsInteger(enc->sample_fmt) || av_get_bytes_per_sample(enc->sample_fmt) < bytes) {
    const AVSampleFormat holding = IntegerFormatOf(encoder, bytes);
    if (holding == AV_SAMPLE_FMT_NONE) return;  // a 16-bit codec (pcm_s16le) is 16 bits by its name
    enc->sample_fmt = holding;
  }
  if (!deep) return;
  enc->bits_per_raw_sample = source->bits_per_raw_sample > 16 && source->bits_per_raw_sample <= 32
                                 ? source->bits_per_raw_sample
                                 : 8 * av_get_bytes_per_sample(sourceFormat);
  ost.AudioPath.HandOver = AV_SAMPLE_FMT_S32;
}

}  // namespace

int NearestEncoderRate(const AVCodec *encoder, int rate) {
  if (!encoder || !encoder->supported_samplerates || rate <= 0) return rate;
  int nearest = 0;
  for (const int *listed = encoder->supported_samplerates; *listed != 0; ++listed) {
    if (*listed == rate) return rate;
    const int distance = std::abs(*listed - rate);
    const int best = std::abs(nearest - rate);
    if (nearest == 0 || distance < best || (distance == best && *listed > nearest)) nearest = *listed;
  }
  return nearest != 0 ? nearest : rate;
}

AVChannelLayout NearestEncoderLayout(const AVCodec *encoder, const AVChannelLayout &layout) {
  AVChannelLayout result{};
  const AVChannelLayout *accepted = encoder ? AcceptedLayouts(encoder) : nullptr;
  const AVChannelLayout *best = nullptr;
  if (accepted && layout.nb_channels > 0) {
    for (const AVChannelLayout *listed = accepted; listed->nb_channels != 0; ++listed) {
      if (av_channel_layout_compare(listed, &layout) == 0) {
        best = nullptr;
        break;
      }
      if (!best) {
        best = listed;
        continue;
      }
      // Same count with most channels in common, then the largest mix-down, then the smallest.
      const auto rank = [&layout](const AVChannelLayout &candidate) {
        const int n = candidate.nb_channels;
        const int wanted = layout.nb_channels;
        if (n == wanted) return 3000000 + CommonChannels(candidate, layout);
        if (n < wanted) return 2000000 + n * 100 + CommonChannels(candidate, layout);
        return 1000000 - n;
      };
      if (rank(*listed) > rank(*best)) best = listed;
    }
  }
  av_channel_layout_copy(&result, best ? best : &layout);
  return result;
}

bool DeeperThan16Bits(const AVCodecParameters *source) {
  const AVSampleFormat format = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(source->format));
  if (format != AV_SAMPLE_FMT_S32 && format != AV_SAMPLE_FMT_S64) return false;
  // A decoder that widens 16-bit samples says how many bits are real.
  return source->bits_per_raw_sample == 0 || source->bits_per_raw_sample > 16;
}

void FitSoundToEncoder(TCustomFFmpeg &e, TOutputStreamState &ost, const TInputStreamState &ist) {
  const AVCodec *encoder = ost.Output->Encoder;
  if (!encoder) encoder = avcodec_find_encoder(ost.Encoder->codec_id);
  if (!encoder) return;  // the opening names the missing encoder
  FitRate(e, ost, encoder);
  FitLayout(e, ost, encoder);
  KeepDepth(e, ost, ist, encoder);
}

}  // namespace marvo
