/*
 * Measures the loudness of one audio stream within a time span by decoding it and passing the
 * frames through libavfilter's ebur128 filter. MeasureLoudness opens the file, picks the stream,
 * seeks towards the start and loops over the packets. Each decoded frame that touches the span is
 * trimmed to it and fed to a TMeter, which keeps the newest figures read from the graph's output.
 * These are running figures, so the ones left after the final flush are the result. A failure, a
 * stop or silence gives no value but a reason in the error text.
 */
#include "engine/LoudnessMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/samplefmt.h>
}

#include "common/Format.h"
#include "medialib/AvPtr.h"
#include "medialib/LibraryLoader.h"

namespace marvo {

namespace {

// `ebur128` reports a gated loudness this low for silence and for a sound shorter than its gate.
constexpr double NoLoudness = -69.9;

// A graph for one sample rate, format and channel count. Figures may be asked for only when
// Measured is true, since it reads the optional without a test.
class TMeter {
 public:
  // The meter for frames like `frame`.
  bool Open(const AVFrame &frame) {
    FGraph.reset(avfilter_graph_alloc());
    if (!FGraph) return false;
    FGraph->nb_threads = 1;
    char layout[128] = {};
    if (av_channel_layout_describe(&frame.ch_layout, layout, sizeof layout) < 0) return false;
    const char *format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
    if (!format) return false;
    FSource = Add("abuffer", "in",
                  Format("sample_rate=%d:sample_fmt=%s:channel_layout=%s:time_base=1/%d", frame.sample_rate, format,
                         layout, frame.sample_rate));
    // With metadata=1 the filter attaches its figures to the frames it lets out, where Read looks
    // for them; peak=true adds the true peak, without which Read would keep nothing.
    AVFilterContext *meter = Add("ebur128", "meter", "peak=true:metadata=1");
    FSink = Add("abuffersink", "out", "");
    if (!FSource || !meter || !FSink || avfilter_link(FSource, 0, meter, 0) < 0 ||
        avfilter_link(meter, 0, FSink, 0) < 0 || avfilter_graph_config(FGraph.get(), nullptr) < 0)
      return false;
    FRate = frame.sample_rate;
    FFormat = frame.format;
    FChannels = frame.ch_layout.nb_channels;
    return true;
  }
  bool Takes(const AVFrame &frame) const {
    return FGraph && frame.sample_rate == FRate && frame.format == FFormat && frame.ch_layout.nb_channels == FChannels;
  }
  // nullptr at the end.
  bool Feed(AVFrame *frame) {
    // A frame without samples counts as success but never reaches the graph; WithinSpan relies on
    // this. A null frame passes on to the source as the end of the sound.
    if (frame && frame->nb_samples <= 0) return true;
    // The pts counts the samples fed before, not the place in the file: after frames of 1024 and
    // 512 samples the next one gets 1536.
    if (frame) frame->pts = FFed, FFed += frame->nb_samples;
    if (av_buffersrc_add_frame_flags(FSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    TFramePtr out = MakeFrame();
    if (!out) return false;
    for (;;) {
      const int result = av_buffersink_get_frame(FSink, out.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      Read(out->metadata);
      av_frame_unref(out.get());
    }
  }
  bool Opened() const { return FGraph != nullptr; }
  bool Measured() const { return FFigures.has_value(); }
  const TLoudnessFigures &Figures() const { return *FFigures; }

 private:
  AVFilterContext *Add(const char *filterName, const char *name, const std::string &arguments) {
    const AVFilter *filter = avfilter_get_by_name(filterName);
    AVFilterContext *added = nullptr;
    if (!filter || avfilter_graph_create_filter(&added, filter, name, arguments.c_str(), nullptr, FGraph.get()) < 0)
      return nullptr;
    return added;
  }
  // Every frame the meter lets out carries its figures so far; the last ones are the sound's.
  void Read(const AVDictionary *metadata) {
    // A missing key leaves the target as it was and returns false.
    const auto value = [metadata](const char *key, double &into) {
      const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
      if (entry) into = std::strtod(entry->value, nullptr);
      return entry != nullptr;
    };
    TLoudnessFigures figures;
    double peak = 0;
    // Integrated loudness and peak must both be there, or the earlier figures stay. The range may
    // be missing and is then 0.
    if (!value("lavfi.r128.I", figures.Integrated) || !value("lavfi.r128.true_peak", peak)) return;
    value("lavfi.r128.LRA", figures.Range);
    // The peak is a linear amplitude: 1.0 becomes 0 dB and 0.5 about -6. Zero has no logarithm,
    // hence the fixed low value.
    figures.TruePeak = peak > 0 ? 20 * std::log10(peak) : -99;
    // The relative gate lies 10 LU below the integrated loudness.
    figures.Threshold = figures.Integrated - 10;
    FFigures = figures;
  }

  TFilterGraphPtr FGraph;
  AVFilterContext *FSource = nullptr;
  AVFilterContext *FSink = nullptr;
  int FRate = 0;
  int FFormat = -1;
  int FChannels = 0;
  int64_t FFed = 0;
  std::optional<TLoudnessFigures> FFigures;
};

// The samples of `frame` (starting at `at` microseconds) that lie within start..end: the frame itself,
// or a copy of its part in `part` (without samples when none lie within); nullptr when no memory is left.
AVFrame *WithinSpan(AVFrame &frame, int64_t at, int64_t start, int64_t end, TFramePtr &part) {
  const int rate = frame.sample_rate;
  // Samples to drop before the start, at most the whole frame. At 48000 Hz, a frame of 1024
  // samples at 990000 with a start of 1000000 loses 480 and keeps 544.
  const int64_t skip = at < start ? std::min<int64_t>(av_rescale(start - at, rate, 1000000), frame.nb_samples) : 0;
  int64_t keep = frame.nb_samples - skip;
  // The end is counted from the frame's first sample, so the skipped ones come off again: in the
  // same example an end of 1005000 gives 720 - 480 = 240 samples. INT64_MAX means no end and must
  // not enter the arithmetic.
  if (end != INT64_MAX) keep = std::min(keep, std::max<int64_t>(av_rescale(end - at, rate, 1000000) - skip, 0));
  if (skip == 0 && keep == frame.nb_samples) return &frame;
  part = MakeFrame();
  if (!part) return nullptr;
  if (keep <= 0) return part.get();  // no samples: the meter leaves it out
  part->format = frame.format;
  part->sample_rate = rate;
  part->nb_samples = static_cast<int>(keep);
  if (av_channel_layout_copy(&part->ch_layout, &frame.ch_layout) < 0 || av_frame_get_buffer(part.get(), 0) < 0)
    return nullptr;
  // Copies planar and interleaved formats alike, with offset and count in samples per channel.
  av_samples_copy(part->extended_data, frame.extended_data, 0, static_cast<int>(skip), static_cast<int>(keep),
                  frame.ch_layout.nb_channels, static_cast<AVSampleFormat>(frame.format));
  return part.get();
}

}  // namespace

std::optional<TLoudnessFigures> MeasureLoudness(const std::string &file, const TLoudnessSpan &span,
                                                const TMeasureProgress &progress, std::string &error) {
  AVFormatContext *opened = nullptr;
  if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) {
    error = "the file cannot be opened";
    return std::nullopt;
  }
  TInputFormatPtr input(opened);
  int streamInfo = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    streamInfo = avformat_find_stream_info(input.get(), nullptr);
  }
  if (streamInfo < 0) {
    error = "the file's streams cannot be read";
    return std::nullopt;
  }
  const int index =
      span.Stream >= 0 ? span.Stream : av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // An index given by the caller is checked too, for its range and for being an audio stream.
  if (index < 0 || static_cast<unsigned>(index) >= input->nb_streams ||
      input->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    error = "the file has no sound";
    return std::nullopt;
  }
  AVStream *stream = input->streams[index];
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  // Without a codec the decoder stays null, so the next test covers both cases.
  TCodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
    error = "the sound cannot be decoded";
    return std::nullopt;
  }
  decoder->thread_count = 1;
  {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
      error = "the sound cannot be decoded";
      return std::nullopt;
    }
  }
  // Lets the demuxer drop the other streams' packets early; the reading loop still checks each
  // packet's stream.
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (static_cast<int>(i) != index) input->streams[i]->discard = AVDISCARD_ALL;

  // Timestamps in a file need not begin at 0, while the span counts from the file's start. With a
  // start_time of 1400000 and a span start of 5000000, measuring begins at 6400000.
  const int64_t origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
  const int64_t start = origin + std::max<int64_t>(span.Start, 0);
  const int64_t whole = input->duration > 0 ? input->duration - std::max<int64_t>(span.Start, 0) : 0;
  // Used for the progress alone; `end` decides what is measured. For a 60 s file, a start of 50 s
  // and a length of 20 s, this is 10 s. It is 0 when neither length nor duration is known, and the
  // loop then reports no progress.
  const int64_t length = span.Length > 0 ? (whole > 0 ? std::min(span.Length, whole) : span.Length) : whole;
  const int64_t end = span.Length > 0 ? start + span.Length : INT64_MAX;
  // A file that cannot seek is read from its start; the frames before the start are left out anyway.
  if (span.Start > 0 && av_seek_frame(input.get(), -1, start, AVSEEK_FLAG_BACKWARD) < 0)
    avformat_seek_file(input.get(), -1, INT64_MIN, start, start, 0);

  TMeter meter;
  TFramePtr part;  // the part of a frame that the span cuts
  TPacketPtr packet = MakePacket();
  TFramePtr frame = MakeFrame();
  if (!packet || !frame) {
    error = "out of memory";
    return std::nullopt;
  }
  bool reading = true;
  bool past = false;
  const auto takeFrames = [&]() -> bool {
    for (;;) {
      const int result = avcodec_receive_frame(decoder.get(), frame.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return true;  // a damaged frame is left out of the measure, as the player skips it
      const int64_t stamp = frame->best_effort_timestamp;
      // A frame without a timestamp is taken to lie at the start of the span, so it is measured
      // and not lost.
      const int64_t at = stamp == AV_NOPTS_VALUE ? start : av_rescale_q(stamp, stream->time_base, AV_TIME_BASE_Q);
      const int64_t lasts = frame->sample_rate > 0 ? av_rescale(frame->nb_samples, 1000000, frame->sample_rate) : 0;
      if (at >= end) past = true;
      // A frame that ends exactly at the start or begins exactly at the end is outside.
      if (at + lasts > start && at < end) {
        // A decoder that names no layout gives the usual one for its channel count, which the
        // filter's source can be told.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
          // The count is saved first because the uninit clears the layout.
          const int channels = frame->ch_layout.nb_channels;
          av_channel_layout_uninit(&frame->ch_layout);
          av_channel_layout_default(&frame->ch_layout, channels);
        }
        if (!meter.Takes(*frame) && !meter.Open(*frame)) {
          error = "the sound cannot be measured";
          return false;
        }
        AVFrame *within = WithinSpan(*frame, at, start, end, part);
        if (!within || !meter.Feed(within)) {
          error = "the sound cannot be measured";
          return false;
        }
        // A frame that begins before the start would give a negative part, hence the clamp; 3 s
        // into a length of 12 s reports 0.25.
        if (progress && length > 0 && !progress(std::clamp(static_cast<double>(at - start) / length, 0.0, 1.0))) {
          error = "stopped";
          return false;
        }
      }
      av_frame_unref(frame.get());
    }
  };
  while (reading && !past) {
    const int result = av_read_frame(input.get(), packet.get());
    if (result < 0) {
      reading = false;
      // The null packet puts the decoder into draining, so that the takeFrames call below gets the
      // frames it still holds.
      avcodec_send_packet(decoder.get(), nullptr);
    } else if (packet->stream_index == index) {
      // A packet the decoder refuses is left out, as a damaged one would be.
      if (avcodec_send_packet(decoder.get(), packet.get()) == AVERROR(EAGAIN)) {
        // The decoder takes no packet until its finished frames are fetched; the same packet is
        // then sent again, or its sound would be missing.
        if (!takeFrames()) return std::nullopt;
        avcodec_send_packet(decoder.get(), packet.get());
      }
    }
    av_packet_unref(packet.get());
    if (!takeFrames()) return std::nullopt;
  }
  // The flush brings out the last figures. Without an opened meter there is no source to feed.
  if (meter.Opened()) meter.Feed(nullptr);
  if (!meter.Measured() || meter.Figures().Integrated <= NoLoudness) {
    error = "the sound is silent or too short to measure";
    return std::nullopt;
  }
  // The answer is ignored here, since nothing is left to stop.
  if (progress) progress(1.0);
  return meter.Figures();
}

}  // namespace marvo
