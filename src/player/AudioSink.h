#pragma once

// The sound of a playback: its decoder, the resampler to the device's format, the device with its
// callback, and the audio clock, which is the playback's master clock.
//
// Threads: OpenDevice, Start and Close belong to the read thread (it opens the streams, and closes
// them as it ends); Flush too (a seek). The device's callback runs on SDL's audio thread and alone
// touches the decoder, the resampler and the sample buffer. Clock, SoundEnded and DrawWaveform may
// be asked from any thread: they read atomics and the waveform ring, which has its own lock.

#include <SDL2/SDL.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "medialib/AvPtr.h"
#include "player/DisplayPicture.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"
#include "player/SilentAudioDevice.h"
#include "player/Waveform.h"

namespace marvo {

class TAudioSink {
 public:
  using TLogFunction = std::function<void(TLogType, const std::string &)>;

  // `paused` is the playback's: paused, the callback plays silence and decodes nothing.
  TAudioSink(const std::atomic<bool> &paused, TLogFunction log);
  ~TAudioSink();
  TAudioSink(const TAudioSink &) = delete;
  TAudioSink &operator=(const TAudioSink &) = delete;

  // Opens the device for the stream's rate and channels (more than two are mixed down to two).
  // When SDL has no device to give, the sound plays silently at a device's pace (Silent() tells,
  // DeviceError() says why); false only when even that cannot start.
  bool OpenDevice(const AVStream &stream);
  bool Silent() const { return FSilent; }
  const std::string &DeviceError() const { return FDeviceError; }
  // Starts the sound with the stream's opened decoder. `feedWaveform`: the samples played are kept
  // for the waveform picture of a file without video.
  void Start(TCodecContextPtr codec, AVRational timeBase, bool feedWaveform);
  // Stops the device (waiting for a callback that runs) and frees the decoder. Idempotent.
  void Close();

  TPacketQueue &Queue() { return FQueue; }
  const TPacketQueue &Queue() const { return FQueue; }
  // A seek: the queued packets go, and a flush marker tells the decoder to forget what it holds.
  void Flush();

  // The time of the sample the device plays now, in the stream's seconds.
  double Clock() const;
  // Every sample has gone to the device since the input ended (until the next seek).
  bool SoundEnded() const { return FSoundEnded.load(); }
  // The recent samples as bars (event thread); `start` carries the drawing's start between calls.
  void DrawWaveform(TDisplayPicture &picture, int &start, bool paused) const;

 private:
  static void SDLCALL Callback(void *userdata, Uint8 *stream, int length);
  void Fill(Uint8 *stream, int length);
  int Decode();
  bool Convert(AVFrame *frame, int &bytes);

  const std::atomic<bool> &FPaused;
  const TLogFunction FLog;
  TPacketQueue FQueue;

  // Set by the read thread before the device starts, then read-only.
  SDL_AudioDeviceID FDevice = 0;
  bool FSilent = false;
  std::string FDeviceError;
  int FDeviceRate = 0;
  int FDeviceChannels = 0;
  AVRational FTimeBase{0, 1};
  bool FFeedWaveform = false;

  // The callback's.
  TCodecContextPtr FCodec;
  TFramePtr FFrame;
  TSwrPtr FResampler;
  int FResamplerFormat = -1;
  int FResamplerRate = 0;
  AVChannelLayout FResamplerLayout{};
  std::vector<uint8_t> FBuffer;
  bool FDrained = false;

  // Written by the callback, read anywhere.
  std::atomic<int> FBufferSize{0};
  std::atomic<int> FReadIndex{0};
  std::atomic<bool> FSoundEnded{false};
  std::atomic<double> FClock{0};
  std::atomic<int64_t> FLastCallback{0};  // wall microseconds, 0 before the first callback
  TWaveformRing FWaveform;
  // Declared last: its thread calls Fill, which uses the members above, until Close stops it.
  TSilentAudioDevice FSilentDevice;
};

}  // namespace marvo
