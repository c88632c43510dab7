#include <cstdint>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"

namespace marvo {

namespace {

// Open ends of a parsed filter description, freed whatever the parse did with them.
struct TFilterInOutPtr {
  AVFilterInOut *Value = nullptr;
  ~TFilterInOutPtr() { avfilter_inout_free(&Value); }
};

AVFilterInOut *OpenEnd(const char *label, AVFilterContext *filter) {
  AVFilterInOut *end = avfilter_inout_alloc();
  if (!end) return nullptr;
  end->name = av_strdup(label);
  end->filter_ctx = filter;
  end->pad_idx = 0;
  end->next = nullptr;
  // Freeing also nulls `end`, so a failed label copy returns null like a failed allocation.
  if (!end->name) avfilter_inout_free(&end);
  return end;
}

// Adds `name` with `args` after `last`, which becomes it. False on failure.
bool AppendFilter(AVFilterGraph *graph, const char *name, const std::string &args, AVFilterContext *&last) {
  const AVFilter *filter = avfilter_get_by_name(name);
  AVFilterContext *added = nullptr;
  if (!filter || avfilter_graph_create_filter(&added, filter, name, args.c_str(), nullptr, graph) < 0 ||
      avfilter_link(last, 0, added, 0) < 0)
    return false;
  last = added;
  return true;
}

}  // namespace

int TCustomFFmpeg::ConfigureVideoFilters(TInputStreamState &ist, TOutputStreamState &ost) {
  const int crops = CropTop + CropBottom + CropLeft + CropRight;
  // The engine's own filters (the deinterlacer) take a crop in the graph; a description of the
  // user's own may move or resize the picture, which a crop given beside it cannot follow.
  if (crops != 0 && !VideoFilters.empty()) {
    LastError = "Cannot enable crop options and filters at the same time.";
    return -1;
  }
  const AVCodecContext *dec = ist.Decoder;
  AVCodecContext *enc = ost.Encoder;
  TFilterGraphPtr graph(avfilter_graph_alloc());
  const AVFilter *bufferFilter = avfilter_get_by_name("buffer");
  const AVFilter *sinkFilter = avfilter_get_by_name("buffersink");
  if (!graph || !bufferFilter || !sinkFilter) return -1;

  int64_t swsFlags = SwsFlags;
  if (OptionTemplates.ScalerTemplate) av_opt_get_int(OptionTemplates.ScalerTemplate.get(), "sws_flags", 0, &swsFlags);

  // Pictures enter with their time in microseconds (the input stream's clock).
  // They come turned upright when the stream says so.
  const AVRational aspect = ist.Upright.Turn.DisplayedSampleAspect(
      dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{0, 1});
  const int sourceWidth = ist.Upright.Width(dec);
  const int sourceHeight = ist.Upright.Height(dec);
  const std::string sourceArgs =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", sourceWidth, sourceHeight,
             static_cast<int>(dec->pix_fmt), aspect.num, aspect.den);
  AVFilterContext *source = nullptr;
  if (avfilter_graph_create_filter(&source, bufferFilter, "src", sourceArgs.c_str(), nullptr, graph.get()) < 0)
    return -1;
  AVFilterContext *sink = avfilter_graph_alloc_filter(graph.get(), sinkFilter, "out");
  if (!sink) return -1;
  // The sink takes only the encoder's pixel format, so the graph converts to it where needed.
  const AVPixelFormat accepted[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
  if (av_opt_set_int_list(sink, "pix_fmts", accepted, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0 ||
      avfilter_init_str(sink, nullptr) < 0)
    return -1;

  AVFilterContext *last = source;
  // The fields are woven into whole pictures before anything moves or scales a row. Found
  // interlaced: idet marks each picture by what its two fields show, and only the marked ones are
  // deinterlaced.
  if (FieldDeinterlace == TFieldDeinterlace::Detected && !AppendFilter(graph.get(), "idet", "", last)) return -1;
  if (FieldDeinterlace != TFieldDeinterlace::Off &&
      !AppendFilter(graph.get(), Deinterlacer.c_str(),
                    FieldDeinterlace == TFieldDeinterlace::All ? "mode=send_frame:parity=auto:deint=all"
                                                               : "mode=send_frame:parity=auto:deint=interlaced",
                    last))
    return -1;
  // Then the filters of their own options, on the whole picture before it is cropped or scaled.
  for (const TPictureFilter &filter : PictureFilters)
    if (!filter.Name.empty() && !AppendFilter(graph.get(), filter.Name.c_str(), filter.Args, last)) return -1;
  const int keptWidth = sourceWidth - CropLeft - CropRight;
  const int keptHeight = sourceHeight - CropTop - CropBottom;
  if (crops != 0) {
    if (keptWidth <= 0 || keptHeight <= 0 ||
        !AppendFilter(graph.get(), "crop", Format("%d:%d:%d:%d:exact=1", keptWidth, keptHeight, CropLeft, CropTop),
                      last))
      return -1;
  }
  if (keptWidth + PadLeft + PadRight != enc->width || keptHeight + PadTop + PadBottom != enc->height) {
    if (!AppendFilter(graph.get(), "scale",
                      Format("%d:%d:flags=%lld", enc->width - PadLeft - PadRight, enc->height - PadTop - PadBottom,
                             static_cast<long long>(swsFlags)),
                      last))
      return -1;
  }

  if (!VideoFilters.empty()) {
    TFilterInOutPtr outputs{OpenEnd("in", last)};
    TFilterInOutPtr inputs{OpenEnd("out", sink)};
    if (!outputs.Value || !inputs.Value ||
        avfilter_graph_parse_ptr(graph.get(), VideoFilters.c_str(), &inputs.Value, &outputs.Value, nullptr) < 0)
      return -1;
  } else if (avfilter_link(last, 0, sink, 0) < 0) {
    return -1;
  }

  av_freep(&graph->scale_sws_opts);
  graph->scale_sws_opts = av_strdup(Format("flags=%lld", static_cast<long long>(swsFlags)).c_str());
  if (!graph->scale_sws_opts || avfilter_graph_config(graph.get(), nullptr) < 0) return -1;

  const int width = av_buffersink_get_w(sink);
  const int height = av_buffersink_get_h(sink);
  if (PadTop + PadBottom + PadLeft + PadRight != 0 && (width != FrameWidth || height != FrameHeight)) {
    LastError =
        "Cannot enable pad options and the filters which resize frame at the same time. (crop, rotate, scale, "
        "transpose, etc.)";
    return -1;
  }
  enc->width = width + PadLeft + PadRight;
  enc->height = height + PadTop + PadBottom;
  ist.FilterGraph = std::move(graph);
  ist.FilterSource = source;
  ist.FilterSink = sink;
  return 0;
}

int TCustomFFmpeg::PullFilteredPicture(TInputStreamState &ist, AVFrame *picture) {
  if (!ist.FilterSink) return -1;
  av_frame_unref(picture);
  // No picture ready, end of stream and errors all give -1.
  if (av_buffersink_get_frame_flags(ist.FilterSink, picture, 0) < 0) return -1;
  // Filters may change the time base: pts 50 at 1/25 becomes 2000000 microseconds. Without a pts
  // the previous time stays.
  if (picture->pts != AV_NOPTS_VALUE)
    ist.Pts = av_rescale_q(picture->pts, av_buffersink_get_time_base(ist.FilterSink), AV_TIME_BASE_Q);
  return 1;
}

}  // namespace marvo
