#pragma once

// Stands in for a sound device that cannot be opened (none there, or taken): asks the audio
// callback for its samples at the pace a device would, and lets them go unheard. The sound's clock,
// its end and the waveform then hold as with a device, so a file plays on, silent.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace marvo {

class TSilentAudioDevice {
 public:
  // `fill` is called with a buffer of `bytesPerTurn` bytes once every `turnMicroseconds`.
  using TFill = std::function<void(uint8_t *buffer, int length)>;

  TSilentAudioDevice() = default;
  ~TSilentAudioDevice();
  TSilentAudioDevice(const TSilentAudioDevice &) = delete;
  TSilentAudioDevice &operator=(const TSilentAudioDevice &) = delete;

  // False when the thread cannot be started.
  bool Start(TFill fill, int bytesPerTurn, int64_t turnMicroseconds);
  // Waits for a turn that runs; idempotent.
  void Stop();
  bool Running() const { return FThread.joinable(); }

 private:
  void Run(TFill fill, int bytesPerTurn, int64_t turnMicroseconds);

  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::thread FThread;
};

}  // namespace marvo
