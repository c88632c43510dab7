// The sound: the device's callback decodes the audio packets as the device asks for samples, turns
// them into signed 16-bit samples at the device's rate and channel count, and keeps the audio clock.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/Format.h"
#include "player/Playback.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

// How long the callback waits for a packet before it plays silence instead: the device must never
// stall, neither at the end of the sound nor when the reading falls behind.
constexpr auto PacketWait = std::chrono::milliseconds(20);

bool SameLayout(const AVChannelLayout &a, const AVChannelLayout &b) {
  return av_channel_layout_compare(&a, &b) == 0;
}

}  // namespace

void SDLCALL TPlayback::AudioCallback(void *userdata, Uint8 *stream, int length) {
  static_cast<TPlayback *>(userdata)->FillAudio(stream, length);
}

void TPlayback::FillAudio(Uint8 *stream, int length) {
  FLastAudioCallback = WallMicroseconds();
  while (length > 0) {
    if (FAudioReadIndex >= FAudioBufferSize) {
      const int size = DecodeAudio();
      if (size < 0 || FAudioQueue.Aborted()) {
        // Paused, nothing to play yet, or the end: silence for the rest of this turn, without
        // waiting again. It is not counted in the buffer, so the audio clock stays where the
        // sound stopped.
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
      }
      if (FShowWaveform) FWaveform.Append(reinterpret_cast<const int16_t *>(FAudioBuffer.data()), size / 2);
      FAudioReadIndex = 0;
      FAudioBufferSize = size;
    }
    const int index = FAudioReadIndex;
    const int count = std::min(length, FAudioBufferSize - index);
    std::memcpy(stream, FAudioBuffer.data() + index, static_cast<size_t>(count));
    stream += count;
    length -= count;
    FAudioReadIndex = index + count;
  }
}

int TPlayback::DecodeAudio() {
  AVCodecContext *codec = FAudioCodec.get();
  AVFrame *frame = FAudioFrame.get();
  const int bytesPerSecond = FDeviceRate * FDeviceChannels * 2;
  for (;;) {
    if (avcodec_receive_frame(codec, frame) >= 0) {
      const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) FAudioClock = static_cast<double>(pts) * av_q2d(FAudioTimeBase);
      int bytes = 0;
      const bool converted = ConvertAudioFrame(frame, bytes);
      av_frame_unref(frame);
      if (!converted || bytes <= 0) continue;
      FAudioClock = FAudioClock.load() + static_cast<double>(bytes) / bytesPerSecond;
      return bytes;
    }
    if (FPaused) return -1;
    TQueueEntry entry;
    if (FAudioQueue.Get(entry, FAudioDrained ? std::chrono::milliseconds(0) : PacketWait) != TQueueGetResult::Got) {
      // Drained and nothing came after: every sample has gone to the device.
      if (FAudioDrained) FSoundEnded = true;
      return -1;
    }
    switch (entry.Kind) {
      case TQueueEntryKind::Flush:
        avcodec_flush_buffers(codec);
        // Samples the resampler still holds belong to the time before the seek.
        FResampler.reset();
        FAudioDrained = false;
        FSoundEnded = false;
        break;
      case TQueueEntryKind::Drain:
        avcodec_send_packet(codec, nullptr);
        FAudioDrained = true;
        break;
      case TQueueEntryKind::Packet:
        // A packet the decoder refuses (damage) is skipped.
        avcodec_send_packet(codec, entry.Packet.get());
        break;
    }
  }
}

bool TPlayback::ConvertAudioFrame(AVFrame *frame, int &bytes) {
  if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
  if (!FResampler || frame->format != FResamplerFormat || frame->sample_rate != FResamplerRate ||
      !SameLayout(frame->ch_layout, FResamplerLayout)) {
    FResampler.reset();
    AVChannelLayout deviceLayout;
    av_channel_layout_default(&deviceLayout, FDeviceChannels);
    SwrContext *resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &deviceLayout, AV_SAMPLE_FMT_S16, FDeviceRate, &frame->ch_layout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&deviceLayout);
    FResampler.reset(resampler);
    if (made < 0 || swr_init(resampler) < 0) {
      FResampler.reset();
      const char *from = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
      Log(ltError, Format(MsgCannotConvertSamples, from ? from : "none", av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
      return false;
    }
    FResamplerFormat = frame->format;
    FResamplerRate = frame->sample_rate;
    av_channel_layout_uninit(&FResamplerLayout);
    av_channel_layout_copy(&FResamplerLayout, &frame->ch_layout);
  }
  // Sized from the frame: a FLAC frame of 65535 samples in 8 channels does not fit a fixed buffer.
  const int outSamples = swr_get_out_samples(FResampler.get(), frame->nb_samples);
  if (outSamples < 0) return false;
  const size_t needed = static_cast<size_t>(outSamples) * static_cast<size_t>(FDeviceChannels) * 2;
  if (FAudioBuffer.size() < needed) FAudioBuffer.resize(needed);
  uint8_t *out = FAudioBuffer.data();
  const int samples = swr_convert(FResampler.get(), &out, outSamples,
                                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
  if (samples < 0) {
    Log(ltError, MsgAudioConvertFailed);
    return false;
  }
  bytes = samples * FDeviceChannels * 2;
  return true;
}

}  // namespace marvo
