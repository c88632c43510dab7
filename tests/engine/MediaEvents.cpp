/*
 * Decodes a media file and reduces its frames to times in seconds: where the picture turns from
 * dark to bright and where sound turns loud after quiet. FindMediaEvents opens the file, prepares
 * one decoder for video and one for audio, and passes packets to Decode, which hands the resulting
 * frames to a single TEventFinder. The finder writes directly into the result that is returned, so
 * its state has to live across the whole file. After the last packet both decoders are drained.
 * FlashBeepClip makes input with matching events, and WorstFlashBeepDistance reduces the result to
 * one number.
 */
#include "MediaEvents.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "medialib/AvPtr.h"
#include "support/TestSupport.h"

namespace marvo::test {

namespace {

// Compared with the mean of 8-bit luma samples; video-range black is 16 and white 235, so this
// lies about midway.
constexpr double BrightLuma = 128;
constexpr float LoudSample = 0.1f;
// Must exceed the short dips at the zero crossings of a tone and stay below the 0.98 s of silence
// between two beeps of the clip.
constexpr double QuietBeforeBeep = 0.3;

struct TDecoder {
  int Stream = -1;
  TCodecContextPtr Context;
  AVRational TimeBase{1, 1};
};

// A missing stream counts as success and leaves Context empty; false means that a stream exists
// but cannot be decoded.
bool OpenDecoder(AVFormatContext *format, AVMediaType type, TDecoder &decoder) {
  decoder.Stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
  if (decoder.Stream < 0) return true;  // the file has no such stream
  const AVStream *stream = format->streams[decoder.Stream];
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  decoder.Context.reset(avcodec_alloc_context3(codec));
  if (!decoder.Context || avcodec_parameters_to_context(decoder.Context.get(), stream->codecpar) < 0) return false;
  // The decoder needs the packets' time base to correct timestamps when it trims leading audio
  // samples.
  decoder.Context->pkt_timebase = stream->time_base;
  decoder.Context->thread_count = 1;
  decoder.TimeBase = stream->time_base;
  return avcodec_open2(decoder.Context.get(), codec, nullptr) >= 0;
}

// A frame without a timestamp is placed at the fallback, for which both callers pass the end of
// what was decoded so far.
double FrameTime(const AVFrame *frame, AVRational timeBase, double fallback) {
  const int64_t stamp = frame->best_effort_timestamp;
  return stamp == AV_NOPTS_VALUE ? fallback : static_cast<double>(stamp) * av_q2d(timeBase);
}

class TEventFinder {
 public:
  explicit TEventFinder(TMediaEvents &events) : e(events) {}

  void Picture(const AVFrame *frame, AVRational timeBase) {
    const double time = FrameTime(frame, timeBase, e.PictureEnd);
    double sum = 0;
    long long count = 0;
    // Every second pixel in both directions is enough: 320x240 gives 160 * 120 = 19200 samples.
    // Rows are addressed through linesize because they may be padded beyond the width.
    for (int y = 0; y < frame->height; y += 2)
      for (int x = 0; x < frame->width; x += 2, ++count) sum += frame->data[0][y * frame->linesize[0] + x];
    const bool bright = count > 0 && sum / static_cast<double>(count) > BrightLuma;
    // Only the change counts, so a run of bright pictures is one flash, dated at its first
    // picture.
    if (bright && !wasBright) e.Flashes.push_back(time);
    wasBright = bright;
    if (e.Pictures++ == 0) e.FirstPicture = time;
    const double duration = frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * av_q2d(timeBase) : 0;
    e.PictureEnd = std::max(e.PictureEnd, time + duration);
  }

  bool Sound(const AVFrame *frame, AVRational timeBase) {
    if (!converter) {
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      AVChannelLayout layout = frame->ch_layout;
      SwrContext *swr = nullptr;
      if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        // The context is still owned here, since the smart pointer takes it over only after
        // swr_init succeeds.
        swr_free(&swr);
        return false;
      }
      converter.reset(swr);
    }
    const double time = FrameTime(frame, timeBase, e.SoundEnd);
    std::vector<float> mono(static_cast<size_t>(frame->nb_samples) + 64);
    uint8_t *out = reinterpret_cast<uint8_t *>(mono.data());
    const int count = swr_convert(converter.get(), &out, static_cast<int>(mono.size()),
                                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (count < 0) return false;
    if (e.Samples == 0) e.FirstSample = time;
    const double rate = frame->sample_rate;
    for (int i = 0; i < count; ++i) {
      const double at = time + i / rate;
      if (std::fabs(mono[static_cast<size_t>(i)]) >= LoudSample) {
        // lastLoud moves with every loud sample, so the quiet is measured from the end of the
        // previous beep. It starts at minus infinity, which lets the very first loud sample count.
        if (at - lastLoud >= QuietBeforeBeep) e.Beeps.push_back(at);
        lastLoud = at;
      }
    }
    e.Samples += count;
    e.SampleRate = frame->sample_rate;
    e.SoundEnd = std::max(e.SoundEnd, time + count / rate);
    return true;
  }

 private:
  TMediaEvents &e;
  bool wasBright = false;
  double lastLoud = -std::numeric_limits<double>::infinity();
  TSwrPtr converter;
};

// Sends the packet (nullptr = drain) and hands every frame to the finder.
bool Decode(TDecoder &decoder, const AVPacket *packet, AVFrame *frame, TEventFinder &finder) {
  // A refused packet is skipped and decoding goes on; a refused drain is a failure.
  if (avcodec_send_packet(decoder.Context.get(), packet) < 0) return packet != nullptr;
  for (;;) {
    const int result = avcodec_receive_frame(decoder.Context.get(), frame);
    // Frames are taken until the decoder asks for input, so it has room for the next packet; EOF
    // is the normal end of a drain.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    bool ok = true;
    if (decoder.Context->codec_type == AVMEDIA_TYPE_VIDEO)
      finder.Picture(frame, decoder.TimeBase);
    else
      ok = finder.Sound(frame, decoder.TimeBase);
    av_frame_unref(frame);
    if (!ok) return false;
  }
}

}  // namespace

TMediaEvents FindMediaEvents(const std::string &path) {
  TMediaEvents events;
  AVFormatContext *opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
    events.Error = "cannot open " + path;
    return events;
  }
  TInputFormatPtr format(opened);
  TDecoder video;
  TDecoder audio;
  if (avformat_find_stream_info(opened, nullptr) < 0 || !OpenDecoder(opened, AVMEDIA_TYPE_VIDEO, video) ||
      !OpenDecoder(opened, AVMEDIA_TYPE_AUDIO, audio)) {
    events.Error = "cannot decode " + path;
    return events;
  }
  TEventFinder finder(events);
  TPacketPtr packet = MakePacket();
  TFramePtr frame = MakeFrame();
  bool ok = true;
  while (ok && av_read_frame(opened, packet.get()) >= 0) {
    // A missing stream has a negative index that no packet carries, so Decode is not reached with
    // an empty Context.
    if (packet->stream_index == video.Stream) ok = Decode(video, packet.get(), frame.get(), finder);
    if (packet->stream_index == audio.Stream) ok = Decode(audio, packet.get(), frame.get(), finder);
    av_packet_unref(packet.get());
  }
  // Decoders hold frames back for reordering; without this drain the last pictures would be lost
  // and PictureEnd would come too early.
  if (ok && video.Context) ok = Decode(video, nullptr, frame.get(), finder);
  if (ok && audio.Context) ok = Decode(audio, nullptr, frame.get(), finder);
  events.Ok = ok;
  if (!ok) events.Error = "decoding failed in " + path;
  return events;
}

std::string FlashBeepClip(const std::string &container, int seconds) {
  const std::string length = std::to_string(seconds);
  // At 25 fps picture 12 is the first white one: 12 / 25 = 0.48 s. The tone sounds while mod(t +
  // 0.52, 1) is below 0.02, which also begins at t = 0.48.
  return Fixture("flashbeep_" + length + "s." + container,
                 "-f lavfi -i \"color=c=black:s=320x240:r=25:d=" + length +
                     ",drawbox=c=white:t=fill:enable='eq(mod(n-12,25),0)'\" "
                     "-f lavfi -i \"aevalsrc='if(lt(mod(t+0.52,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=" +
                     length +
                     "\" "
                     "-c:v libx264 -g 250 -pix_fmt yuv420p -c:a aac -ac 2");
}

double WorstFlashBeepDistance(const TMediaEvents &events) {
  if (events.Flashes.empty() || events.Beeps.empty()) return -1;
  double worst = 0;
  // Flashes at 0.48 and 1.48 with beeps at 0.50 and 1.47 give distances 0.02 and 0.01, so the
  // result is 0.02.
  for (double flash : events.Flashes) {
    double nearest = std::numeric_limits<double>::infinity();
    for (double beep : events.Beeps) nearest = std::min(nearest, std::fabs(beep - flash));
    worst = std::max(worst, nearest);
  }
  return worst;
}

}  // namespace marvo::test
