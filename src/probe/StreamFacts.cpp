/*
 * Turns the streams of a probe's format context into plain records. StreamFactsOf walks the
 * context once, sorts each stream into a kind, lets FillPicture or FillSound add what suits that
 * kind, then adds rates and tags. The records own their texts, so they stay valid after the probe
 * closes its file.
 */
#include "probe/StreamFacts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "probe/CustomAVProbe.h"
#include "probe/ProbeTexts.h"
#include "probe/StreamStatistics.h"

namespace marvo {

namespace {

using TKind = TStreamFacts::TKind;

// Cover art is also stored as a video stream, so without the attached-picture flag a song with
// artwork would seem to hold a film.
TKind KindOf(const AVStream &stream) {
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) ? TKind::Cover : TKind::Video;
    case AVMEDIA_TYPE_AUDIO:
      return TKind::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
      return TKind::Subtitle;
    default:
      return TKind::Other;
  }
}

// Both parts must be positive, so 0/1 and 0/0 count as unknown and leave a record's 0/0 defaults
// in place.
bool Known(AVRational rate) {
  return rate.num > 0 && rate.den > 0;
}

void FillPicture(TStreamFacts &facts, const AVStream &stream) {
  const AVCodecParameters &parameters = *stream.codecpar;
  facts.Width = parameters.width;
  facts.Height = parameters.height;
  const AVRational aspect =
      Known(stream.sample_aspect_ratio) ? stream.sample_aspect_ratio : parameters.sample_aspect_ratio;
  if (Known(aspect)) {
    facts.SampleAspectNum = aspect.num;
    facts.SampleAspectDen = aspect.den;
  }
  // The first component stands for all: yuv420p10 gives 10. An unset format has no descriptor and
  // leaves the depth at 0.
  if (const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters.format)))
    facts.BitDepth = format->comp[0].depth;
  if (parameters.color_trc != AVCOL_TRC_UNSPECIFIED)
    if (const char *name = av_color_transfer_name(parameters.color_trc)) facts.Transfer = name;
  const AVRational rate = Known(stream.avg_frame_rate) ? stream.avg_frame_rate : stream.r_frame_rate;
  if (Known(rate)) {
    facts.FrameRateNum = rate.num;
    facts.FrameRateDen = rate.den;
  }
}

void FillSound(TStreamFacts &facts, const AVStream &stream) {
  const AVCodecParameters &parameters = *stream.codecpar;
  facts.SampleRate = parameters.sample_rate;
  facts.Channels = parameters.ch_layout.nb_channels;
  char layout[128] = {};
  // An unspecified order is skipped because the library would describe it merely by count, such as
  // "2 channels".
  if (parameters.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
      av_channel_layout_describe(&parameters.ch_layout, layout, sizeof layout) > 0)
    facts.ChannelLayout = layout;
  // The depth of lossless sound (FLAC, PCM, ALAC); lossy codecs state none.
  facts.BitDepth = parameters.bits_per_raw_sample > 0 ? parameters.bits_per_raw_sample : 0;
  // Codecs with a fixed sample size fill the gap: pcm_s16le without a raw depth gives 16.
  if (facts.BitDepth == 0 && av_get_exact_bits_per_sample(parameters.codec_id) > 0)
    facts.BitDepth = av_get_exact_bits_per_sample(parameters.codec_id);
}

}  // namespace

std::vector<TStreamFacts> StreamFactsOf(const TCustomAVProbe &probe) {
  std::vector<TStreamFacts> streams;
  const AVFormatContext *context = probe.FormatContext();
  if (!context) return streams;
  // No stream is skipped, so a record's place in the vector equals its Index.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream &stream = *context->streams[i];
    const AVCodecParameters &parameters = *stream.codecpar;
    TStreamFacts facts;
    facts.Index = static_cast<int>(i);
    facts.Kind = KindOf(stream);
    if (const AVCodecDescriptor *codec = avcodec_descriptor_get(parameters.codec_id)) facts.Codec = codec->name;
    if (const char *profile = avcodec_profile_name(parameters.codec_id, parameters.profile)) facts.Profile = profile;
    if (facts.Kind == TKind::Video || facts.Kind == TKind::Cover) FillPicture(facts, stream);
    if (facts.Kind == TKind::Audio) FillSound(facts, stream);
    facts.BitRate = parameters.bit_rate > 0 ? parameters.bit_rate : 0;
    facts.AverageBitRate = TaggedBitRate(probe, facts.Index);
    // The parameter named probe does not hide the namespace here, since lookup before :: ignores
    // variables.
    facts.Language = probe::Tag(stream.metadata, "language");
    if (facts.Language == "und") facts.Language.clear();
    facts.Title = probe::Tag(stream.metadata, "title");
    streams.push_back(std::move(facts));
  }
  return streams;
}

std::string FormatLongName(const TCustomAVProbe &probe) {
  const AVFormatContext *context = probe.FormatContext();
  // A null long_name must not reach std::string's constructor, hence the last test.
  return context && context->iformat && context->iformat->long_name ? context->iformat->long_name : std::string();
}

}  // namespace marvo
