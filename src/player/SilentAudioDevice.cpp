#include "player/SilentAudioDevice.h"

#include <chrono>
#include <system_error>
#include <vector>

namespace marvo {

TSilentAudioDevice::~TSilentAudioDevice() {
  Stop();
}

bool TSilentAudioDevice::Start(TFill fill, int bytesPerTurn, int64_t turnMicroseconds) {
  Stop();
  if (bytesPerTurn <= 0 || turnMicroseconds <= 0) return false;
  FStopping = false;
  try {
    FThread = std::thread(
        [this, fill = std::move(fill), bytesPerTurn, turnMicroseconds] { Run(fill, bytesPerTurn, turnMicroseconds); });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

void TSilentAudioDevice::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TSilentAudioDevice::Run(TFill fill, int bytesPerTurn, int64_t turnMicroseconds) {
  std::vector<uint8_t> buffer(static_cast<size_t>(bytesPerTurn));
  const auto turn = std::chrono::microseconds(turnMicroseconds);
  // Turns are counted from the start, not from the end of the last one: a slow turn does not make
  // the sound's clock run slow.
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(FLock);
  while (!FStopping) {
    lock.unlock();
    fill(buffer.data(), bytesPerTurn);
    lock.lock();
    next += turn;
    const auto now = std::chrono::steady_clock::now();
    // Far behind (the machine was suspended): start counting again rather than racing to catch up.
    if (next < now - 10 * turn) next = now;
    FWake.wait_until(lock, next, [this] { return FStopping; });
  }
}

}  // namespace marvo
