// The sound: the device's callback decodes the audio packets as the device asks for samples, turns
// them into signed 16-bit samples at the device's rate and channel count, and keeps the audio clock.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "medialib/SdlBinding.h"
#include "player/AudioSink.h"
#include "player/FrameTiming.h"
#include "player/PlayerTexts.h"

namespace marvo {

using namespace player;

namespace {

// How long the callback waits for a packet before it plays silence instead: the device must never
// stall, neither at the end of the sound nor when the reading falls behind.
constexpr auto PacketWait = std::chrono::milliseconds(20);
constexpr int DeviceBufferSamples = 1024;

bool SameLayout(const AVChannelLayout &a, const AVChannelLayout &b) {
  return av_channel_layout_compare(&a, &b) == 0;
}

}  // namespace

TAudioSink::TAudioSink(const std::atomic<bool> &paused, TLogFunction log) : FPaused(paused), FLog(std::move(log)) {}

TAudioSink::~TAudioSink() {
  Close();
}

bool TAudioSink::OpenDevice(const AVStream &stream) {
  const int channels = stream.codecpar->ch_layout.nb_channels;
  SDL_AudioSpec wanted{};
  wanted.freq = stream.codecpar->sample_rate;
  wanted.format = AUDIO_S16SYS;
  // More than two channels are mixed down to two by the resampler.
  wanted.channels = static_cast<Uint8>(channels == 1 || channels == 2 ? channels : 2);
  wanted.silence = 0;
  wanted.samples = DeviceBufferSamples;
  wanted.callback = Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  FDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (FDevice == 0) {
    FDeviceError = SDLErrorText();
    FLog(ltError, MsgOpenAudioFailed + FDeviceError);
    // Played unheard at the stream's own rate: the file plays on, its clock and its end hold.
    FSilent = true;
    FDeviceRate = wanted.freq;
    FDeviceChannels = wanted.channels;
    return FDeviceRate > 0;
  }
  FDeviceRate = obtained.freq;
  FDeviceChannels = obtained.channels;
  return true;
}

void TAudioSink::Start(TCodecContextPtr codec, AVRational timeBase, bool feedWaveform) {
  // The device is still paused: the callback does not run before it is started below.
  FCodec = std::move(codec);
  FTimeBase = timeBase;
  FFeedWaveform = feedWaveform;
  FFrame = MakeFrame();
  FBufferSize = 0;
  FReadIndex = 0;
  if (!FSilent) return SDL_PauseAudioDevice(FDevice, 0);
  const int bytesPerTurn = DeviceBufferSamples * FDeviceChannels * 2;
  const int64_t turnMicroseconds = int64_t{DeviceBufferSamples} * 1000000 / FDeviceRate;
  if (!FSilentDevice.Start([this](uint8_t *buffer, int length) { Fill(buffer, length); }, bytesPerTurn,
                           turnMicroseconds))
    FLog(ltError, MsgCreateThreadFailed);
}

void TAudioSink::Close() {
  FQueue.Abort();
  // Waits for a callback that is running; the callback's waits are all bounded.
  if (FDevice != 0) SDL_CloseAudioDevice(FDevice);
  FDevice = 0;
  FSilentDevice.Stop();
  FQueue.Flush();
  FResampler.reset();
  av_channel_layout_uninit(&FResamplerLayout);
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  FCodec.reset();
}

void TAudioSink::Flush() {
  FQueue.Flush();
  FQueue.PutMarker(TQueueEntryKind::Flush);
  FSoundEnded = false;
}

double TAudioSink::Clock() const {
  const double clock = FClock.load();
  const int bytesPerSecond = FDeviceRate * FDeviceChannels * 2;
  if (bytesPerSecond <= 0) return clock;
  const int left = FBufferSize.load() - FReadIndex.load();
  return clock - static_cast<double>(left) / bytesPerSecond;
}

void TAudioSink::DrawWaveform(TDisplayPicture &picture, int &start, bool paused) const {
  TWaveformClock clock;
  clock.Paused = paused;
  clock.BufferedBytes = FBufferSize - FReadIndex;
  const int64_t lastCallback = FLastCallback;
  clock.SinceLastCallbackUs = lastCallback != 0 ? WallMicroseconds() - lastCallback : -1;
  clock.SampleRate = FDeviceRate;
  clock.Channels = FDeviceChannels;
  auto ring = std::make_unique<TWaveformRing::TView>();
  FWaveform.Copy(*ring);
  ::marvo::DrawWaveform(picture, *ring, clock, start);
}

void SDLCALL TAudioSink::Callback(void *userdata, Uint8 *stream, int length) {
  static_cast<TAudioSink *>(userdata)->Fill(stream, length);
}

void TAudioSink::Fill(Uint8 *stream, int length) {
  FLastCallback = WallMicroseconds();
  while (length > 0) {
    if (FReadIndex >= FBufferSize) {
      const int size = Decode();
      if (size < 0 || FQueue.Aborted()) {
        // Paused, nothing to play yet, or the end: silence for the rest of this turn, without
        // waiting again. It is not counted in the buffer, so the audio clock stays where the
        // sound stopped.
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
      }
      if (FFeedWaveform) FWaveform.Append(reinterpret_cast<const int16_t *>(FBuffer.data()), size / 2);
      FReadIndex = 0;
      FBufferSize = size;
    }
    const int index = FReadIndex;
    const int count = std::min(length, FBufferSize - index);
    std::memcpy(stream, FBuffer.data() + index, static_cast<size_t>(count));
    stream += count;
    length -= count;
    FReadIndex = index + count;
  }
}

int TAudioSink::Decode() {
  AVCodecContext *codec = FCodec.get();
  AVFrame *frame = FFrame.get();
  const int bytesPerSecond = FDeviceRate * FDeviceChannels * 2;
  for (;;) {
    if (avcodec_receive_frame(codec, frame) >= 0) {
      const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) FClock = static_cast<double>(pts) * av_q2d(FTimeBase);
      int bytes = 0;
      const bool converted = Convert(frame, bytes);
      av_frame_unref(frame);
      if (!converted || bytes <= 0) continue;
      FClock = FClock.load() + static_cast<double>(bytes) / bytesPerSecond;
      return bytes;
    }
    if (FPaused) return -1;
    TQueueEntry entry;
    if (FQueue.Get(entry, FDrained ? std::chrono::milliseconds(0) : PacketWait) != TQueueGetResult::Got) {
      // Drained and nothing came after: every sample has gone to the device.
      if (FDrained) FSoundEnded = true;
      return -1;
    }
    switch (entry.Kind) {
      case TQueueEntryKind::Flush:
        avcodec_flush_buffers(codec);
        // Samples the resampler still holds belong to the time before the seek.
        FResampler.reset();
        FDrained = false;
        FSoundEnded = false;
        break;
      case TQueueEntryKind::Drain:
        avcodec_send_packet(codec, nullptr);
        FDrained = true;
        break;
      case TQueueEntryKind::Packet:
        // A packet the decoder refuses (damage) is skipped.
        avcodec_send_packet(codec, entry.Packet.get());
        break;
    }
  }
}

bool TAudioSink::Convert(AVFrame *frame, int &bytes) {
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
      FLog(ltError, Format(MsgCannotConvertSamples, from ? from : "none", av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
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
  if (FBuffer.size() < needed) FBuffer.resize(needed);
  uint8_t *out = FBuffer.data();
  const int samples = swr_convert(FResampler.get(), &out, outSamples,
                                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
  if (samples < 0) {
    FLog(ltError, MsgAudioConvertFailed);
    return false;
  }
  bytes = samples * FDeviceChannels * 2;
  return true;
}

}  // namespace marvo
