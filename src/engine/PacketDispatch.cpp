// One input packet on its way to the outputs: decoded when some output stream encodes from it,
// copied (with converted time stamps) to the output streams that take it as it is, and at the end
// of the run the decoder and then the encoders fed by it are drained so that no frame is lost. The
// stream clock (Pts, NextPts) is kept in microseconds.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "common/Format.h"
#include "engine/DecodeStage.h"
#include "engine/DeepSamples.h"
#include "engine/SilentTrack.h"
#include "engine/TranscodeInternal.h"

namespace marvo {

namespace {

constexpr size_t MinSampleBuffer = 192000;
constexpr int SubtitleBufferSize = 65536;
constexpr int64_t MaxAudioStampRounding = 1000;  // microseconds
constexpr int MaxIgnoredStampNotes = 5;          // per stream: a file that jitters all along says so a few times

bool FeedsFrom(const TOutputStreamState &ost, int inputIndex) {
  return ost.SourceIndex == inputIndex;
}

// How long the picture lasts, in microseconds: the decoder's frame rate (with the repeat field),
// else the packet's duration, else the stream's rate.
int64_t PictureDuration(const TInputStreamState &ist, const AVFrame *picture, const TDecoderFacts &facts) {
  const AVRational rate = facts.FrameRate;
  if (rate.num > 0 && rate.den > 0)
    return av_rescale(1000000, static_cast<int64_t>(rate.den) * (2 + picture->repeat_pict),
                      static_cast<int64_t>(rate.num) * 2);
  if (picture->pkt_duration > 0) return ToMicroseconds(picture->pkt_duration, ist.Stream->time_base);
  const AVRational stream = ist.Stream->avg_frame_rate.num > 0 ? ist.Stream->avg_frame_rate : ist.Stream->r_frame_rate;
  if (stream.num > 0 && stream.den > 0) return av_rescale(1000000, stream.den, stream.num);
  return 0;
}

// How long a copied packet lasts, in microseconds.
int64_t CopiedPacketDuration(const TInputStreamState &ist, const AVPacket *packet) {
  const AVCodecParameters *par = ist.Stream->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (par->frame_size > 0 && par->sample_rate > 0) return 1000000LL * par->frame_size / par->sample_rate;
    return packet->duration > 0 ? ToMicroseconds(packet->duration, ist.Stream->time_base) : 0;
  }
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (packet->duration > 0) return ToMicroseconds(packet->duration, ist.Stream->time_base);
    const AVRational rate = ist.Stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) return av_rescale(1000000, rate.den, rate.num);
  }
  return 0;
}

void ApplyVolume(uint8_t *samples, int size, int volume) {
  auto *s = reinterpret_cast<int16_t *>(samples);
  const int count = size / 2;
  for (int i = 0; i < count; ++i) {
    const int v = (s[i] * volume + 128) >> 8;
    s[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  }
}

}  // namespace

// Everything ProcessInputPacket needs for one call; the work is split into small steps.
class TPacketDispatch {
 public:
  TPacketDispatch(TCustomFFmpeg &engine, TInputStreamState &ist, int inputIndex, const AVPacket *packet)
      : e(engine), t(*engine.RunTables), ist(ist), inputIndex(inputIndex), packet(packet) {}

  int Run() {
    if (packet) {
      AdvancePacketClock();
      if (!Anchored()) return 0;
      if (!ist.DecodingNeeded) ist.Pts = ist.Dts;
      if (ist.DecodingNeeded && ist.FirstDecodedDts == AV_NOPTS_VALUE) ist.FirstDecodedDts = ist.Dts;
      CopyToOutputs();
    }
    if (!ist.DecodingNeeded) return 0;
    int result = 0;
    switch (ist.Decoder->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        result = ist.DecodeStage ? DecodeOnStage()
                                 : DecodeFrames(&TPacketDispatch::HandleDecodedPicture, t.DecodedPicture.get());
        if (result >= 0 && !packet) FlushFilters();
        break;
      case AVMEDIA_TYPE_AUDIO:
        result = DecodeFrames(&TPacketDispatch::HandleAudio, t.DecodedAudio.get());
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        result = packet ? DecodeSubtitle() : 0;
        break;
      default:
        return -1;
    }
    if (result < 0) return -1;
    if (!packet) DrainEncoders();
    return 0;
  }

 private:
  AVRational TimeBase() const { return ist.Stream->time_base; }
  bool Cuts() const { return ist.CutTime != INT64_MIN; }
  int64_t OutputOrigin() const { return ist.Origin; }

  // A copied video stream cannot start before its first key frame, and the seek to a start time
  // lands on the key frame at or before it. So the copy starts there, and so does every other
  // stream of the file: the output begins with picture and sound together, a little before the
  // start time. Until that key frame is read, the file's packets are not wanted.
  bool Anchored() {
    TInputFileState &file = t.InputFiles[static_cast<size_t>(ist.FileIndex)];
    if (!file.AnchorPending) return true;
    if (ist.Stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !(packet->flags & AV_PKT_FLAG_KEY)) return false;
    bool copied = false;
    for (const TOutputStreamState &ost : t.OutputStreams)
      copied = copied || (FeedsFrom(ost, inputIndex) && !ost.EncodingNeeded);
    if (!copied) return false;
    const int64_t key = packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, TimeBase()) : ist.Dts;
    const int64_t anchor = std::min(key, ist.CutTime);
    for (int i = 0; i < file.StreamCount; ++i) {
      TInputStreamState &stream = t.InputStreams[static_cast<size_t>(file.FirstStream + i)];
      // The output still ends where the user asked it to.
      if (stream.RecordingEnd != INT64_MAX) stream.RecordingEnd += stream.CutTime - anchor;
      stream.CutTime = anchor;
      stream.Origin = anchor;
    }
    file.AnchorPending = false;
    return true;
  }

  // The packet clock. Matroska and some other containers store no dts for the first packets of a
  // stream with B-frames; one is made up that keeps the decoding order strictly increasing and never
  // passes the packet's pts: the reorder delay's worth of frames before the first pts, then the
  // durations onwards.
  void AdvancePacketClock() {
    const int64_t duration = CopiedPacketDuration(ist, packet);
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, TimeBase()) : AV_NOPTS_VALUE;
    if (packet->dts != AV_NOPTS_VALUE) {
      ist.Dts = ToMicroseconds(packet->dts, TimeBase());
      ist.SawDts = true;
    } else if (ist.NextDts != AV_NOPTS_VALUE) {
      ist.Dts = ist.NextDts;
      if (pts != AV_NOPTS_VALUE) ist.Dts = std::min(ist.Dts, pts);
    } else {
      const int delay = ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? ist.Stream->codecpar->video_delay : 0;
      ist.Dts = pts != AV_NOPTS_VALUE ? pts - delay * duration : 0;
    }
    ist.NextDts = ist.Dts + duration;
  }

  // ---- Stream copy ----
  void CopyToOutputs() {
    // A compressed packet cannot be cut: one that starts before the start time stays out.
    const int64_t start = packet->pts != AV_NOPTS_VALUE ? ToMicroseconds(packet->pts, TimeBase()) : ist.Dts;
    if (Cuts() && start < ist.CutTime) return;
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (!FeedsFrom(ost, inputIndex) || ost.EncodingNeeded) continue;
      CopyPacket(ost);
    }
  }

  void CopyPacket(TOutputStreamState &ost) {
    if (ost.ReachedLimit) return;
    if (ost.FrameNumber == 0 && !(packet->flags & AV_PKT_FLAG_KEY) && !e.CopyInitialNonKeyframes) return;
    const AVRational in = TimeBase();
    const AVRational outBase = ost.Stream->time_base;
    const int64_t origin = FromMicroseconds(OutputOrigin(), in);
    // In decoding order the dts is what grows: the first packet due at or after the recording time
    // ends the stream.
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts - origin : FromMicroseconds(ist.Dts, in) - origin;
    if (ToMicroseconds(dts, in) >= ist.RecordingEnd) {
      ost.ReachedLimit = true;
      return;
    }
    const AVMediaType type = ist.Stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) {
      e.AudioBytes += packet->size;
    } else if (type == AVMEDIA_TYPE_VIDEO) {
      e.VideoBytes += packet->size;
      ++ost.SyncPosition;
    }
    AVPacket *out = t.CopyPacket.get();
    if (av_packet_ref(out, packet) < 0) throw FFmpegException("av_mallocz fail");
    out->stream_index = ost.Stream->index;
    const int64_t shift = FromMicroseconds(ost.ClockShift, in);
    out->pts = packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts - origin + shift, in, outBase) : AV_NOPTS_VALUE;
    out->dts = av_rescale_q(dts + shift, in, outBase);
    // Rescaling into a coarser time base can make two decoding times equal; the muxer needs them
    // strictly increasing.
    if (ost.LastCopiedDts != AV_NOPTS_VALUE && out->dts <= ost.LastCopiedDts) out->dts = ost.LastCopiedDts + 1;
    if (out->pts != AV_NOPTS_VALUE && out->pts < out->dts) out->pts = out->dts;
    ost.LastCopiedDts = out->dts;
    out->duration = av_rescale_q(packet->duration, in, outBase);
    out->pos = -1;
    NoteMuxedPacket(ost, out);
    e.EmitPacket(e.OutputFiles[ost.FileIndex], ost, out);
    ++ost.FrameNumber;
  }

  // ---- Decoding ----
  using THandler = void (TPacketDispatch::*)(AVFrame *);

  // Sends the packet (nullptr = end of stream) and handles every frame the decoder gives back.
  int DecodeFrames(THandler handler, AVFrame *frame) {
    return DecodePacket(ist.Decoder, packet, frame, [this, handler](AVFrame *decoded) {
      (this->*handler)(decoded);
      ++unitsDecoded;
    });
  }

  // The pictures the decoding thread has ready (at the end of the stream: all that are left). A
  // refusal of the decoder is told for the packet during which it comes to light.
  int DecodeOnStage() {
    bool refused = false;
    ist.DecodeStage->Decode(packet, [this, &refused](TDecodedPicture &decoded) {
      if (decoded.Failed) {
        refused = true;
        return;
      }
      HandlePicture(decoded.Frame.get(), decoded.Facts);
    });
    return refused ? -1 : 0;
  }

  void RateEmulate() {
    if (!e.RateEmu) return;
    const int64_t ahead = ist.Pts - (av_gettime() - ist.StartWallTime);
    if (ahead > 1000) std::this_thread::sleep_for(std::chrono::milliseconds(ahead / 1000));
  }

  // The time of a decoded unit: its own time stamp; without one, where the previous unit ended, and
  // the first one where the decoder's input began. (Not the packet clock when the unit comes out: a
  // decoder hands it back as many packets late as it has threads and reordering.)
  int64_t UnitTime(int64_t stamp) const {
    if (stamp != AV_NOPTS_VALUE) return ToMicroseconds(stamp, TimeBase());
    if (ist.NextPts != AV_NOPTS_VALUE) return ist.NextPts;
    return ist.FirstDecodedDts != AV_NOPTS_VALUE ? ist.FirstDecodedDts : ist.Dts;
  }

  void HandleDecodedPicture(AVFrame *picture) { HandlePicture(picture, FactsOf(ist.Decoder)); }

  void HandlePicture(AVFrame *picture, const TDecoderFacts &facts) {
    ist.Pts = UnitTime(picture->best_effort_timestamp);
    ist.NextPts = ist.Pts + PictureDuration(ist, picture, facts);
    ist.Quality = picture->quality;
    if (Cuts()) {
      // Pictures that are gone before the start were only decoded to reach it; the one on screen at
      // the start instant is the output's first picture.
      if (ist.NextPts <= ist.CutTime) return;
      ist.Pts = std::max(ist.Pts, ist.CutTime);
    }
    picture = ist.Upright.Apply(picture);
    e.PreprocessVideoFrame(ist, picture);
    const bool filtered = UsesFilters();
    if (filtered) {
      picture->pts = ist.Pts;
      picture->sample_aspect_ratio = ist.Upright.Turn.DisplayedSampleAspect(facts.SampleAspect);
      if (av_buffersrc_add_frame_flags(ist.FilterSource, ConformedForFilters(picture), AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        throw FFmpegException("Error while feeding the filters");
    }
    RateEmulate();
    DispatchPictures(filtered ? nullptr : picture);
  }

  bool UsesFilters() const { return e.VideoFiltersEnabled && ist.FilterSource && ist.FilterSink; }

  // The picture in the size and format the graph's source was set up for: as it is, or converted.
  AVFrame *ConformedForFilters(AVFrame *picture) {
    const AVFilterLink *link = ist.FilterSource->outputs[0];
    if (picture->width == link->w && picture->height == link->h && picture->format == link->format) return picture;
    const AVPixelFormat format = static_cast<AVPixelFormat>(link->format);
    ist.FilterConformScaler.reset(sws_getCachedContext(
        ist.FilterConformScaler.release(), picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
        link->w, link->h, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    TFramePtr &conformed = ist.FilterConformed;
    if (!conformed || conformed->width != link->w || conformed->height != link->h || conformed->format != format)
      conformed = MakePicture(format, link->w, link->h);
    else if (!ist.FilterConformedBuffers.MakeWritable(conformed))
      conformed.reset();
    if (!ist.FilterConformScaler || !conformed) throw FFmpegException("Error while feeding the filters");
    sws_scale(ist.FilterConformScaler.get(), picture->data, picture->linesize, 0, picture->height, conformed->data,
              conformed->linesize);
    conformed->pts = picture->pts;
    conformed->sample_aspect_ratio = picture->sample_aspect_ratio;
    conformed->interlaced_frame = picture->interlaced_frame;
    conformed->top_field_first = picture->top_field_first;
    conformed->color_range = picture->color_range;
    conformed->color_primaries = picture->color_primaries;
    conformed->color_trc = picture->color_trc;
    conformed->colorspace = picture->colorspace;
    return conformed.get();
  }

  // Without filters the one decoded picture; with filters every picture the sink has ready.
  void DispatchPictures(AVFrame *picture) {
    const bool filtered = UsesFilters();
    for (;;) {
      AVFrame *current = picture;
      if (filtered) {
        if (e.PullFilteredPicture(ist, t.FilteredPicture.get()) != 1) break;
        current = t.FilteredPicture.get();
      }
      if (!Cuts() || ist.Pts >= ist.CutTime) EncodePicture(current, filtered);
      if (!filtered) break;
      av_frame_unref(t.FilteredPicture.get());
    }
    if (filtered) av_frame_unref(t.FilteredPicture.get());
  }

  void EncodePicture(AVFrame *picture, bool filtered) {
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (!FeedsFrom(ost, inputIndex) || !ost.EncodingNeeded || ost.Output->SilentTrack) continue;
      if (ost.Encoder->codec_type != AVMEDIA_TYPE_VIDEO) throw FFmpegException("invalid codec_type");
      // The encoder may be at work on another thread: its settings change only when they must.
      if (filtered && picture->sample_aspect_ratio.num != 0 &&
          av_cmp_q(ost.Encoder->sample_aspect_ratio, picture->sample_aspect_ratio) != 0)
        ost.Encoder->sample_aspect_ratio = picture->sample_aspect_ratio;
      e.EncodeVideoFrame(e.OutputFiles[ost.FileIndex], ost, ist, picture);
    }
    FeedSilentTracks(false);
  }

  void FeedSilentTracks(bool last) {
    for (TOutputStreamState &ost : t.OutputStreams)
      if (FeedsFrom(ost, inputIndex) && ost.Output->SilentTrack) FeedSilence(e, ost, last);
  }

  void FlushFilters() {
    if (!UsesFilters()) return;
    if (av_buffersrc_add_frame_flags(ist.FilterSource, nullptr, 0) < 0) return;
    DispatchPictures(nullptr);
  }

  // The decoded audio as interleaved signed 16-bit samples at the decoder's rate and layout.
  uint8_t *SamplesS16(AVFrame *frame, int &size) {
    const int channels = frame->ch_layout.nb_channels;
    size = frame->nb_samples * channels * 2;
    size_t wanted = std::max<size_t>(MinSampleBuffer, static_cast<size_t>(size));
    if (packet) wanted = std::max(wanted, 2 * static_cast<size_t>(packet->size));
    if (t.DecodedSamples.size() < wanted) t.DecodedSamples.resize(wanted);
    uint8_t *out = t.DecodedSamples.data();
    if (frame->format == AV_SAMPLE_FMT_S16) {
      // Already the hand-over format: used in place unless the volume rule is to change it.
      if (e.AudioVolume == 256) return frame->data[0];
      std::memcpy(out, frame->data[0], static_cast<size_t>(size));
      return out;
    }
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (!ist.ToS16 || ist.ToS16Format != frame->format || ist.ToS16Rate != frame->sample_rate ||
        ist.ToS16Channels != channels || ist.ToS16Mask != mask) {
      SwrContext *swr = nullptr;
      if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        throw FFmpegException(Format("Cannot convert %s sample format to %s sample format",
                                     av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)), "s16"));
      }
      ist.ToS16.reset(swr);
      ist.ToS16Format = frame->format;
      ist.ToS16Rate = frame->sample_rate;
      ist.ToS16Channels = channels;
      ist.ToS16Mask = mask;
    }
    const int converted = swr_convert(ist.ToS16.get(), &out, frame->nb_samples,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    size = std::max(0, converted) * channels * 2;
    return out;
  }

  // The count of samples is the exact clock of a sound stream, and it never runs backwards: an
  // encoder given samples stamped before ones it already has fails the whole file. Containers round
  // their time stamps (Matroska to the millisecond), and parsers that split a programme stream's
  // packets into frames stamp one frame a frame early and the next one again; so a stamp moves the
  // clock only across a real gap, more than a frame's worth ahead of the samples counted.
  void KeepSoundClock(int64_t stamp, int64_t frameDuration) {
    if (ist.NextPts == AV_NOPTS_VALUE || stamp - ist.NextPts > frameDuration) {
      ist.Pts = stamp;
      return;
    }
    ist.Pts = ist.NextPts;
    if (stamp >= ist.NextPts - MaxAudioStampRounding || e.Verbose <= 0) return;
    if (++ist.IgnoredSoundStamps > MaxIgnoredStampNotes) return;
    e.Log(1, Format("Sound time stamp %.3f s of stream #%d.%d lies before the %.3f s already counted: ignored",
                    stamp / 1e6, ist.FileIndex, ist.StreamIndex, ist.NextPts / 1e6));
  }

  void HandleAudio(AVFrame *frame) {
    if (unitsDecoded > 0 && packet && e.Verbose > 0)
      e.Log(0, Format("Multiple frames in a packet from stream %d", packet->stream_index));
    int size = 0;
    uint8_t *samples = SamplesS16(frame, size);
    const int rate = frame->sample_rate;
    const int channels = frame->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) return;
    const int frameBytes = 2 * channels;
    KeepSoundClock(UnitTime(frame->best_effort_timestamp), static_cast<int64_t>(size / frameBytes) * 1000000 / rate);
    ist.NextPts = ist.Pts + static_cast<int64_t>(size / frameBytes) * 1000000 / rate;
    int64_t skipped = 0;
    if (Cuts() && ist.Pts < ist.CutTime) {
      // The sound starts at the start time's own sample.
      if (ist.NextPts <= ist.CutTime) return;
      skipped = std::min<int64_t>(av_rescale(ist.CutTime - ist.Pts, rate, 1000000), size / frameBytes);
      samples += skipped * frameBytes;
      size -= static_cast<int>(skipped * frameBytes);
      ist.Pts = ist.CutTime;
    }
    if (e.AudioVolume != 256) ApplyVolume(samples, size, e.AudioVolume);
    RateEmulate();
    if (size <= 0) return;
    uint8_t *deep = nullptr;  // the same samples at 32 bits, made when a stream takes them
    int deepSize = 0;
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (!FeedsFrom(ost, inputIndex) || !ost.EncodingNeeded) continue;
      if (ost.Encoder->codec_type != AVMEDIA_TYPE_AUDIO) throw FFmpegException("invalid codec_type");
      if (ost.AudioPath.HandOver != AV_SAMPLE_FMT_S32) {
        e.EncodeAudioSamples(e.OutputFiles[ost.FileIndex], ost, ist, samples, size);
        continue;
      }
      if (!deep) {
        deep = ist.DeepSamples.Convert(frame, deepSize);
        const int64_t kept = size / frameBytes;
        deep += skipped * channels * 4;
        deepSize = static_cast<int>(std::min<int64_t>(kept * channels * 4, deepSize - skipped * channels * 4));
        if (e.AudioVolume != 256) ApplyVolumeS32(deep, deepSize, e.AudioVolume);
      }
      if (deepSize > 0) e.EncodeAudioSamples(e.OutputFiles[ost.FileIndex], ost, ist, deep, deepSize);
    }
  }

  int DecodeSubtitle() {
    AVSubtitle subtitle{};
    int got = 0;
    if (avcodec_decode_subtitle2(ist.Decoder, &subtitle, &got, const_cast<AVPacket *>(packet)) < 0) return -1;
    if (!got) return 0;
    struct TSubtitleFree {
      AVSubtitle &Subtitle;
      ~TSubtitleFree() { avsubtitle_free(&Subtitle); }
    } release{subtitle};
    if (packet->pts == AV_NOPTS_VALUE) {
      if (e.ExitOnError) throw FFmpegException("Subtitle packets must have a pts");
      e.Log(0, "Subtitle packets must have a pts");
      return 0;
    }
    // The subtitle's own time: the packet that carried it (the decoder hands it back at once).
    ist.Pts = ToMicroseconds(packet->pts, TimeBase());
    ist.NextPts = ist.Pts;
    RateEmulate();
    if (!CutSubtitle(subtitle)) return 0;
    const int64_t outputTime = ist.Pts - OutputOrigin();
    if (outputTime >= ist.RecordingEnd) return 0;
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (!FeedsFrom(ost, inputIndex) || !ost.EncodingNeeded) continue;
      if (ost.Encoder->codec_type != AVMEDIA_TYPE_SUBTITLE) throw FFmpegException("invalid codec_type");
      e.EncodeSubtitle(e.OutputFiles[ost.FileIndex], ost, subtitle, outputTime + ost.ClockShift);
    }
    return 0;
  }

  // A subtitle that has left the screen before the start time is dropped; one still on screen is
  // shown from the start time for what is left of it. False when nothing is left.
  bool CutSubtitle(AVSubtitle &subtitle) {
    if (!Cuts()) return true;
    const int64_t shown = ist.Pts + 1000LL * subtitle.start_display_time;
    const bool knownEnd =
        subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX;
    const int64_t gone = ist.Pts + 1000LL * subtitle.end_display_time;
    if (shown >= ist.CutTime) return true;
    if (!knownEnd || gone <= ist.CutTime) return false;
    subtitle.end_display_time = static_cast<uint32_t>((gone - ist.CutTime) / 1000);
    subtitle.start_display_time = 0;
    ist.Pts = ist.CutTime;
    return subtitle.end_display_time > 0;
  }

  // ---- Draining the encoders at the end ----
  void DrainEncoders() {
    for (TOutputStreamState &ost : t.OutputStreams)
      if (FeedsFrom(ost, inputIndex) && ost.EncodingNeeded && ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO)
        FlushHeldPicture(e, e.OutputFiles[ost.FileIndex], ost);
    FeedSilentTracks(true);
    for (TOutputStreamState &ost : t.OutputStreams) {
      if (!FeedsFrom(ost, inputIndex) || !ost.EncodingNeeded) continue;
      TOutputFile &file = e.OutputFiles[ost.FileIndex];
      const AVMediaType type = ost.Encoder->codec_type;
      if (type == AVMEDIA_TYPE_AUDIO) {
        e.FlushAudioFilter(file, ost, ist);
        EncodeFifoRest(file, ost);
        e.EmitFrame(file, ost, nullptr);
      } else if (type == AVMEDIA_TYPE_VIDEO) {
        e.EmitFrame(file, ost, nullptr);
      }
    }
  }

  // What is left in the FIFO goes out as one short last frame (the library pads it for encoders
  // that need whole frames).
  void EncodeFifoRest(TOutputFile &file, TOutputStreamState &ost) {
    if (!ost.SampleFifo) return;
    const int samples = av_audio_fifo_size(ost.SampleFifo.get());
    if (samples <= 0) return;
    AVCodecContext *enc = ost.Encoder;
    TFramePtr frame = MakeFrame();
    if (!frame) throw FFmpegException("Audio encoding failed");
    frame->nb_samples = samples;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
      throw FFmpegException("Audio encoding failed");
    av_audio_fifo_read(ost.SampleFifo.get(), reinterpret_cast<void **>(frame->extended_data), samples);
    frame->pts = ost.SyncPosition;
    ost.SyncPosition += samples;
    e.EmitFrame(file, ost, frame.get());
  }

  TCustomFFmpeg &e;
  TTranscodeTables &t;
  TInputStreamState &ist;
  const int inputIndex;
  const AVPacket *const packet;
  int unitsDecoded = 0;
};

int TCustomFFmpeg::ProcessInputPacket(TInputStreamState &ist, int inputIndex, const AVPacket *packet) {
  if (!RunTables) return -1;
  return TPacketDispatch(*this, ist, inputIndex, packet).Run();
}

void TCustomFFmpeg::EncodeSubtitle(TOutputFile &file, TOutputStreamState &ost, AVSubtitle &subtitle,
                                   int64_t outputTime) {
  std::vector<uint8_t> &buffer = RunTables->SubtitleBuffer;
  if (buffer.empty()) buffer.resize(SubtitleBufferSize);
  AVCodecContext *enc = ost.Encoder;
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const int count = dvb ? 2 : 1;
  const unsigned rectCount = subtitle.num_rects;
  // The encoders' packet may be in use on the encoding thread.
  if (!RunTables->SubtitlePacket) RunTables->SubtitlePacket = MakePacket();
  AVPacket *packet = RunTables->SubtitlePacket.get();
  if (!packet) throw FFmpegException("av_mallocz fail");
  for (int i = 0; i < count; ++i) {
    // The second DVB packet shows nothing: it clears the first.
    if (dvb && i == 1) subtitle.num_rects = 0;
    const int size = avcodec_encode_subtitle(enc, buffer.data(), SubtitleBufferSize, &subtitle);
    subtitle.num_rects = rectCount;
    if (size < 0) throw FFmpegException("Subtitle encoding failed");
    if (av_new_packet(packet, size) < 0) throw FFmpegException("av_mallocz fail");
    std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
    packet->stream_index = ost.Stream->index;
    packet->pts = FromMicroseconds(outputTime, ost.Stream->time_base);
    if (dvb)
      packet->pts += 90LL * (i == 0 ? subtitle.start_display_time : subtitle.end_display_time);
    else if (subtitle.end_display_time > subtitle.start_display_time)
      packet->duration =
          av_rescale_q(subtitle.end_display_time - subtitle.start_display_time, {1, 1000}, ost.Stream->time_base);
    packet->dts = packet->pts;
    NoteMuxedPacket(ost, packet);
    EmitPacket(file, ost, packet);
  }
}

}  // namespace marvo
