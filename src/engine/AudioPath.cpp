#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "common/Format.h"
#include "engine/CustomFFmpeg.h"
#include "engine/TranscodeInternal.h"
#include "medialib/FrameBuffers.h"

namespace marvo {

namespace {

// The largest block that silence is added to, in bytes of the 16-bit hand-over (twice as many for
// the 32-bit one, so both hold the same samples).
constexpr int MaxSilencedBlock = 131072;

// The layout a context describes, or the default one for its channel count when it names none.
AVChannelLayout UsableLayout(const AVChannelLayout &layout) {
  AVChannelLayout usable{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
    av_channel_layout_default(&usable, layout.nb_channels);
  else
    av_channel_layout_copy(&usable, &layout);
  return usable;
}

// The interleaved hand-over format at (inLayout, inRate) -> the encoder's format, layout and rate.
TSwrPtr MakeConverter(const AVChannelLayout &inLayout, int inRate, AVSampleFormat inFormat, const AVCodecContext *enc,
                      bool resampling, bool compensating, const std::string &matrixEncoding = {}) {
  AVChannelLayout in = UsableLayout(inLayout);
  AVChannelLayout out = UsableLayout(enc->ch_layout);
  SwrContext *context = nullptr;
  const int result =
      swr_alloc_set_opts2(&context, &out, enc->sample_fmt, enc->sample_rate, &in, inFormat, inRate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  TSwrPtr converter(context);
  if (result < 0 || !converter) return nullptr;
  if (resampling) {
    av_opt_set_int(context, "filter_size", 16, 0);
    av_opt_set_int(context, "phase_shift", 10, 0);
    av_opt_set_int(context, "linear_interp", 0, 0);
    av_opt_set_double(context, "cutoff", 0.8, 0);
  }
  // Drift compensation stretches time inside the resampler, which must then always run.
  if (compensating) av_opt_set_int(context, "flags", SWR_FLAG_RESAMPLE, 0);
  // The rematrixing of more channels into a stereo pair that a surround decoder opens up again;
  // the plain downmix folds the centre and the surrounds into both sides at -3 dB.
  if (!matrixEncoding.empty() && av_opt_set(context, "matrix_encoding", matrixEncoding.c_str(), 0) < 0) return nullptr;
  if (swr_init(context) < 0) return nullptr;
  return converter;
}

// Makes `frame` a writable frame of the encoder's format and layout with room for at least
// `samples` samples, keeping its buffer when it is big enough; nb_samples is set to `samples`.
bool EnsureAudioFrame(TFramePtr &frame, const AVCodecContext *enc, int samples) {
  samples = std::max(samples, 1);
  if (frame) {
    const int sampleBytes = av_get_bytes_per_sample(enc->sample_fmt);
    const int perSample =
        av_sample_fmt_is_planar(enc->sample_fmt) ? sampleBytes : sampleBytes * frame->ch_layout.nb_channels;
    // For sound, linesize[0] is the byte size of each plane's buffer.
    if (perSample > 0 && frame->linesize[0] / perSample >= samples) {
      frame->nb_samples = samples;
      return MakeWritableForOverwrite(frame.get());
    }
  }
  TFramePtr made = MakeFrame();
  if (!made) return false;
  made->format = enc->sample_fmt;
  made->sample_rate = enc->sample_rate;
  made->nb_samples = samples;
  AVChannelLayout layout = UsableLayout(enc->ch_layout);
  av_channel_layout_copy(&made->ch_layout, &layout);
  av_channel_layout_uninit(&layout);
  if (av_frame_get_buffer(made.get(), 0) < 0) return false;
  frame = std::move(made);
  return true;
}

// The silence that a file which cannot say its encoder's delay plays before the sound.
void EmitLeadSilence(TCustomFFmpeg &e, TOutputFile &file, TOutputStreamState &ost, bool frames) {
  AVCodecContext *enc = ost.Encoder;
  TAudioPathState &state = ost.AudioPath;
  const int64_t lead = -state.StartAdjustment;
  state.StartAdjustment = 0;
  if (lead <= 0 || lead > INT32_MAX || !EnsureAudioFrame(state.Converted, enc, static_cast<int>(lead)))
    throw FFmpegException("av_malloc failed");
  AVFrame *silence = state.Converted.get();
  av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                         enc->sample_fmt);
  // Waiting in the FIFO, the silence counts as output that the input clock has not reached yet.
  if (frames) {
    if (!ost.SampleFifo || av_audio_fifo_write(ost.SampleFifo.get(), reinterpret_cast<void **>(silence->extended_data),
                                               silence->nb_samples) < silence->nb_samples)
      throw FFmpegException("av_fifo_realloc2() failed");
    return;
  }
  silence->pts = av_rescale_q(ost.SyncPosition, {1, enc->sample_rate}, enc->time_base);
  ost.SyncPosition += lead;
  e.EmitFrame(file, ost, silence);
}

}  // namespace

void TCustomFFmpeg::EncodeAudioSamples(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist,
                                       const uint8_t *samples, int size) {
  if (LoudnessFilter.empty() || ost.ReachedLimit) {
    EncodeAudioBlock(file, ost, ist, samples, size, false);
    return;
  }
  const AVCodecContext *dec = ist.Decoder;
  TAudioPathState &state = ost.AudioPath;
  const int inRate = dec->sample_rate;
  const int frameBytes = av_get_bytes_per_sample(state.HandOver) * dec->ch_layout.nb_channels;
  if (inRate <= 0 || frameBytes <= 0 || size < frameBytes) return;
  // A decoder that changes its layout or rate on the way gets a filter made for the new input;
  // what the old one held is let out first.
  if (!state.Loudness.Matches(dec->ch_layout, inRate)) {
    FlushAudioFilter(file, ost, ist);
    if (!state.Loudness.Open(LoudnessFilter, state.HandOver, dec->ch_layout, inRate))
      throw FFmpegException(Format("Cannot normalize the loudness with loudnorm=%s", LoudnessFilter.c_str()));
  }
  // Each block that leaves the filter starts as far behind the input's clock as the filter held
  // back before it.
  int64_t behind = state.Loudness.Held();
  const bool taken = state.Loudness.Filter(samples, size / frameBytes, [&](const uint8_t *out, int count) {
    state.FilterLag = static_cast<double>(behind) / inRate;
    EncodeAudioBlock(file, ost, ist, out, count * frameBytes, false);
    behind -= count;
  });
  state.FilterLag = 0;
  if (!taken) throw FFmpegException("Audio filtering failed");
}

void TCustomFFmpeg::FlushAudioFilter(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist) {
  TAudioPathState &state = ost.AudioPath;
  const int frameBytes = av_get_bytes_per_sample(state.HandOver) * ist.Decoder->ch_layout.nb_channels;
  if (!state.Loudness.Flush([&](const uint8_t *out, int count) {
        if (!ost.ReachedLimit) EncodeAudioBlock(file, ost, ist, out, count * frameBytes, true);
      }))
    throw FFmpegException("Audio filtering failed");
}

void TCustomFFmpeg::EncodeAudioBlock(TOutputFile &file, TOutputStreamState &ost, TInputStreamState &ist,
                                     const uint8_t *samples, int size, bool keepClock) {
  // A stream that has everything up to the recording time takes no more sound. The file is still read
  // for its other streams, and following their later sound the clock would move the samples still
  // waiting in the FIFO past the end.
  if (ost.ReachedLimit) return;
  AVCodecContext *enc = ost.Encoder;
  const AVCodecContext *dec = ist.Decoder;
  TAudioPathState &state = ost.AudioPath;
  const int inChannels = dec->ch_layout.nb_channels;
  const int inRate = dec->sample_rate;
  const int outChannels = enc->ch_layout.nb_channels;
  const int outRate = enc->sample_rate;
  // Interleaved S16, or S32 for a lossless encoder that keeps a deep source's bits.
  const AVSampleFormat handOver = state.HandOver;
  const int inFrameBytes = av_get_bytes_per_sample(handOver) * inChannels;
  if (inChannels <= 0 || inRate <= 0 || outChannels <= 0 || outRate <= 0 || size < inFrameBytes) return;
  size -= size % inFrameBytes;

  // A decoder that changes its rate on the way needs the resampler from then on, as one that changes
  // its channel count does.
  if (inChannels != outChannels || inRate != outRate) ost.AudioResample = true;
  if (ost.AudioResample && (!ost.Resampler || state.ResamplerChannels != inChannels || state.ResamplerRate != inRate)) {
    if (!ost.Resampler && handOver == AV_SAMPLE_FMT_S16 && dec->sample_fmt != AV_SAMPLE_FMT_S16 && Verbose > 0)
      Log(1, "Warning, using s16 intermediate sample format for resampling");
    // A decoder that changes its layout or rate mid-stream gets a resampler made for the new input.
    ost.Resampler =
        MakeConverter(dec->ch_layout, inRate, handOver, enc, true, AudioSyncMethod >= 2, ost.Output->MatrixEncoding);
    if (!ost.Resampler)
      throw FFmpegException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inChannels, inRate,
                                   outChannels, outRate));
    state.ResamplerChannels = inChannels;
    state.ResamplerRate = inRate;
  }
  const bool convertFormat = enc->sample_fmt != handOver;
  const int pairKey = enc->sample_fmt + AV_SAMPLE_FMT_NB * handOver;
  if (!ost.AudioResample && convertFormat && pairKey != ost.ConvertPair) {
    ost.SampleConverter.reset();
    ost.SampleConverter = MakeConverter(enc->ch_layout, inRate, handOver, enc, false, false);
    if (!ost.SampleConverter)
      throw FFmpegException(Format("Cannot convert %s sample format to %s sample format",
                                   av_get_sample_fmt_name(handOver), av_get_sample_fmt_name(enc->sample_fmt)));
    ost.ConvertPair = pairKey;
  }

  // The start of the sound in a file that cannot say its encoder's delay (EncoderDelay.cpp).
  const bool frames = enc->frame_size > 1;
  if (state.StartAdjustment < 0) EmitLeadSilence(*this, file, ost, frames);
  if (state.StartAdjustment > 0) {
    state.StartSkipLeft = av_rescale(state.StartAdjustment, inRate, outRate);
    state.StartAdjustment = 0;
  }
  double skipped = 0;  // output samples left out of this block's start
  if (state.StartSkipLeft > 0) {
    const int64_t left = std::min<int64_t>(state.StartSkipLeft, size / inFrameBytes);
    state.StartSkipLeft -= left;
    samples += left * inFrameBytes;
    size -= static_cast<int>(left * inFrameBytes);
    skipped = static_cast<double>(left) * outRate / inRate;
    if (size <= 0) return;
  }

  // Keeping in step with the input clock.
  const int64_t waiting = ost.SampleFifo ? av_audio_fifo_size(ost.SampleFifo.get()) : 0;
  const double inputPosition = (InputSyncSeconds(ost) - state.FilterLag) * outRate + skipped;
  if (keepClock) {
    // The filter's last samples follow straight on what it let out before.
  } else if (AudioSyncMethod == 0) {
    ost.SyncPosition = std::llrint(inputPosition) - waiting;
  } else {
    const double delta = inputPosition - static_cast<double>(ost.SyncPosition) - static_cast<double>(waiting);
    const double inputDelta = delta * inRate / outRate;
    int64_t byteDelta = static_cast<int64_t>(std::trunc(inputDelta)) * inFrameBytes;
    if (std::fabs(delta) > 50) {
      if (ist.IsStart || std::fabs(delta) > AudioDriftThreshold * outRate) {
        if (byteDelta < 0) {
          byteDelta = std::max<int64_t>(byteDelta, -size);
          samples += -byteDelta;
          size += static_cast<int>(byteDelta);
          if (Verbose > 2) Log(1, Format("discarding %d audio samples", static_cast<int>(std::trunc(-delta))));
          if (size <= 0) return;
          ist.IsStart = false;
        } else {
          const int maxBlock = MaxSilencedBlock / 2 * av_get_bytes_per_sample(handOver);
          if (size + byteDelta <= maxBlock)
            ist.IsStart = false;
          else
            byteDelta = std::max(maxBlock - size, 0);
          state.Silence.resize(static_cast<size_t>(size + byteDelta));
          std::memset(state.Silence.data(), 0, static_cast<size_t>(byteDelta));
          std::memcpy(state.Silence.data() + byteDelta, samples, static_cast<size_t>(size));
          samples = state.Silence.data();
          size += static_cast<int>(byteDelta);
          if (Verbose > 2) Log(1, Format("adding %d audio samples of silence", static_cast<int>(std::trunc(delta))));
        }
      } else if (AudioSyncMethod > 1 && ost.Resampler) {
        const int compensation =
            static_cast<int>(std::clamp<double>(std::trunc(delta), -AudioSyncMethod, AudioSyncMethod));
        if (Verbose > 2)
          Log(1, Format("compensating audio timestamp drift:%.2f compensation:%d in:%d", delta, compensation, outRate));
        swr_set_compensation(ost.Resampler.get(), compensation, outRate);
      }
    }
  }

  // Conversion into the encoder's format, layout and rate. Samples the encoder takes as they are go
  // straight into the FIFO.
  const int inSamples = size / inFrameBytes;
  SwrContext *converter = ost.AudioResample ? ost.Resampler.get() : convertFormat ? ost.SampleConverter.get() : nullptr;
  AVFrame *converted = nullptr;
  const uint8_t *const *outData = &samples;
  int outSamples = inSamples;
  if (converter || !frames) {
    const int capacity = converter ? swr_get_out_samples(converter, inSamples) : inSamples;
    if (capacity < 0 || !EnsureAudioFrame(state.Converted, enc, capacity)) throw FFmpegException("av_malloc failed");
    converted = state.Converted.get();
    outData = converted->extended_data;
    if (converter) {
      outSamples = swr_convert(converter, converted->extended_data, capacity, &samples, inSamples);
      if (outSamples < 0) {
        if (ExitOnError) throw FFmpegException("av_audio_convert() failed");
        Log(0, "av_audio_convert() failed");
        return;
      }
    } else {
      std::memcpy(converted->data[0], samples, static_cast<size_t>(inSamples) * inFrameBytes);
    }
  }
  // Not a sample past the recording time, however the input's clock jumped.
  if (const int64_t end = OutputEnd(ost, ist); end != INT64_MAX) {
    const int64_t queued = ost.SampleFifo ? av_audio_fifo_size(ost.SampleFifo.get()) : 0;
    const int64_t room = av_rescale(end, outRate, 1000000) - ost.SyncPosition - queued;
    if (room <= outSamples) ost.ReachedLimit = true;
    outSamples = static_cast<int>(std::clamp<int64_t>(room, 0, outSamples));
  }
  if (outSamples <= 0) return;

  const AVRational sampleBase = {1, outRate};
  if (frames) {
    AVAudioFifo *fifo = ost.SampleFifo.get();
    if (!fifo || av_audio_fifo_write(fifo, const_cast<void **>(reinterpret_cast<const void *const *>(outData)),
                                     outSamples) < outSamples)
      throw FFmpegException("av_fifo_realloc2() failed");
    while (av_audio_fifo_size(fifo) >= enc->frame_size) {
      if (!EnsureAudioFrame(state.EncoderFrame, enc, enc->frame_size)) throw FFmpegException("av_malloc failed");
      AVFrame *frame = state.EncoderFrame.get();
      frame->nb_samples = enc->frame_size;
      av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->extended_data), enc->frame_size);
      frame->pts = av_rescale_q(ost.SyncPosition, sampleBase, enc->time_base);
      EmitFrame(file, ost, frame);
      ost.SyncPosition += enc->frame_size;
    }
    return;
  }
  // Encoders without a frame size (PCM) take the block as it is.
  converted->nb_samples = outSamples;
  converted->pts = av_rescale_q(ost.SyncPosition, sampleBase, enc->time_base);
  ost.SyncPosition += outSamples;
  EmitFrame(file, ost, converted);
}

}  // namespace marvo
