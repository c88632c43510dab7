/*
 * Sends decoded sound through a libavfilter graph: a buffer source, loudnorm, a resampler, a
 * format filter and a buffer sink. Open builds the graph and keeps the format it was built for.
 * Filter copies a block into a frame, pushes it in and hands on whatever the sink has ready; Flush
 * marks the end of the sound and drains the rest. Two counters of samples per channel, fed and
 * returned, tell how much is still inside. After Flush the graph takes no more samples until Open
 * builds a new one.
 */
#include "engine/LoudnessFilter.h"

#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include "common/Format.h"

namespace marvo {

namespace {

// The graph owns the returned filter. An unknown filter and refused arguments both give nullptr,
// so Open can test all its filters in one place.
AVFilterContext *AddFilter(AVFilterGraph *graph, const char *filterName, const char *name,
                           const std::string &arguments) {
  const AVFilter *filter = avfilter_get_by_name(filterName);
  AVFilterContext *added = nullptr;
  if (!filter || avfilter_graph_create_filter(&added, filter, name, arguments.c_str(), nullptr, graph) < 0)
    return nullptr;
  return added;
}

// An unspecified or invalid layout is replaced by the default one for its channel count, so two
// channels become "stereo". An empty text means failure.
std::string LayoutText(const AVChannelLayout &layout) {
  char text[128] = {};
  AVChannelLayout usable{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
    av_channel_layout_default(&usable, layout.nb_channels);
  else
    av_channel_layout_copy(&usable, &layout);
  if (av_channel_layout_describe(&usable, text, sizeof text) < 0) text[0] = 0;
  av_channel_layout_uninit(&usable);
  return text;
}

}  // namespace

bool TLoudnessFilter::Open(const std::string &arguments, AVSampleFormat format, const AVChannelLayout &layout,
                           int rate) {
  FGraph.reset(avfilter_graph_alloc());
  FSource = FSink = nullptr;
  FFed = FReturned = 0;
  if (!FGraph || rate <= 0 || layout.nb_channels <= 0) return false;
  AVFilterGraph *graph = FGraph.get();
  graph->nb_threads = 1;
  const std::string layoutText = LayoutText(layout);
  const char *formatName = av_get_sample_fmt_name(format);
  if (layoutText.empty() || !formatName) return false;
  // The filter works at its own rate; the path gets the sound back at the rate, format and layout
  // it handed over, so nothing after it changes.
  FSource = AddFilter(graph, "abuffer", "in",
                      Format("sample_rate=%d:sample_fmt=%s:channel_layout=%s:time_base=1/%d", rate, formatName,
                             layoutText.c_str(), rate));
  AVFilterContext *loudnorm = AddFilter(graph, "loudnorm", "loudnorm", arguments);
  AVFilterContext *resample = AddFilter(graph, "aresample", "rate", Format("%d", rate));
  AVFilterContext *format_ =
      AddFilter(graph, "aformat", "format",
                Format("sample_fmts=%s:sample_rates=%d:channel_layouts=%s", formatName, rate, layoutText.c_str()));
  FSink = AddFilter(graph, "abuffersink", "out", "");
  // Evaluated left to right, so no link is tried with a filter that could not be made.
  if (!FSource || !loudnorm || !resample || !format_ || !FSink || avfilter_link(FSource, 0, loudnorm, 0) < 0 ||
      avfilter_link(loudnorm, 0, resample, 0) < 0 || avfilter_link(resample, 0, format_, 0) < 0 ||
      avfilter_link(format_, 0, FSink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0) {
    FGraph.reset();
    return false;
  }
  FFormat = format;
  FChannels = layout.nb_channels;
  FRate = rate;
  // Matches derives its mask by the same rule; a layout that is not native counts as 0 in both.
  FMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  FLayoutText = layoutText;
  return true;
}

// The sample format is not compared: the caller must keep to the one given to Open.
bool TLoudnessFilter::Matches(const AVChannelLayout &layout, int rate) const {
  const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  return FGraph && layout.nb_channels == FChannels && rate == FRate && mask == FMask;
}

bool TLoudnessFilter::Filter(const uint8_t *samples, int count, const TSink &sink) {
  if (!FGraph || count <= 0) return FGraph != nullptr;
  if (!FIn) FIn = MakeFrame();
  if (!FIn) return false;
  av_frame_unref(FIn.get());
  AVFrame *frame = FIn.get();
  frame->format = FFormat;
  frame->sample_rate = FRate;
  frame->nb_samples = count;
  if (av_channel_layout_from_string(&frame->ch_layout, FLayoutText.c_str()) < 0) return false;
  // The source's time base is 1/rate, so the pts is simply the samples fed so far: after two
  // blocks of 1024 the third gets 2048.
  frame->pts = FFed;
  if (av_frame_get_buffer(frame, 0) < 0) return false;
  // Interleaved sound lies in one plane: 1024 samples of 2 channels at 2 bytes each are 4096
  // bytes.
  std::memcpy(frame->data[0], samples, static_cast<size_t>(count) * FChannels * av_get_bytes_per_sample(FFormat));
  if (av_buffersrc_add_frame_flags(FSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
  FFed += count;
  return Drain(sink);
}

bool TLoudnessFilter::Flush(const TSink &sink) {
  if (!FGraph) return true;
  // A null frame tells the source that the sound has ended, which makes the filters release what
  // they hold back.
  if (av_buffersrc_add_frame_flags(FSource, nullptr, 0) < 0) return false;
  return Drain(sink);
}

bool TLoudnessFilter::Drain(const TSink &sink) {
  if (!FOut) FOut = MakeFrame();
  if (!FOut) return false;
  for (;;) {
    const int result = av_buffersink_get_frame(FSink, FOut.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    const int count = FOut->nb_samples;
    FReturned += count;
    // The samples belong to the frame released on the next line, so the receiver must use or copy
    // them during the call.
    if (count > 0) sink(FOut->data[0], count);
    av_frame_unref(FOut.get());
  }
}

}  // namespace marvo
