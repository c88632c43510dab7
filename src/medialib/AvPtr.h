#pragma once

// Owning smart pointers for the media libraries' objects, so that no error path frees by hand.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace marvo {

struct TInputFormatDeleter {
  void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
// An output context also owns its opened file: closing it closes the file unless the format has none.
struct TOutputFormatDeleter {
  void operator()(AVFormatContext *ctx) const {
    if (ctx->pb && ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};
struct TCodecContextDeleter {
  void operator()(AVCodecContext *ctx) const {
    // The two-pass statistics are the caller's memory, which the library never frees.
    if (ctx) av_freep(&ctx->stats_in);
    avcodec_free_context(&ctx);
  }
};
struct TFrameDeleter {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct TPacketDeleter {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct TSwsDeleter {
  void operator()(SwsContext *ctx) const { sws_freeContext(ctx); }
};
struct TSwrDeleter {
  void operator()(SwrContext *ctx) const { swr_free(&ctx); }
};
struct TFilterGraphDeleter {
  void operator()(AVFilterGraph *graph) const { avfilter_graph_free(&graph); }
};
struct TBsfDeleter {
  void operator()(AVBSFContext *ctx) const { av_bsf_free(&ctx); }
};
struct TAudioFifoDeleter {
  void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
struct TDictionaryDeleter {
  void operator()(AVDictionary *dict) const { av_dict_free(&dict); }
};
struct TAvFreeDeleter {
  void operator()(void *p) const { av_free(p); }
};

using TInputFormatPtr = std::unique_ptr<AVFormatContext, TInputFormatDeleter>;
using TOutputFormatPtr = std::unique_ptr<AVFormatContext, TOutputFormatDeleter>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsDeleter>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrDeleter>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;
using TBsfPtr = std::unique_ptr<AVBSFContext, TBsfDeleter>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;
using TAvBufferPtr = std::unique_ptr<void, TAvFreeDeleter>;

inline TFramePtr MakeFrame() {
  return TFramePtr(av_frame_alloc());
}
inline TPacketPtr MakePacket() {
  return TPacketPtr(av_packet_alloc());
}

// A dictionary that frees itself; Get() for passing to the libraries' AVDictionary** parameters.
class TDictionary {
 public:
  TDictionary() = default;
  ~TDictionary() { av_dict_free(&FDict); }
  TDictionary(const TDictionary &) = delete;
  TDictionary &operator=(const TDictionary &) = delete;
  void Set(const char *key, const char *value, int flags = 0) { av_dict_set(&FDict, key, value, flags); }
  AVDictionary **Get() { return &FDict; }
  AVDictionary *Raw() const { return FDict; }

 private:
  AVDictionary *FDict = nullptr;
};

}  // namespace marvo
