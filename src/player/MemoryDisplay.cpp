/*
 * Keeps the newest frame and a growing record of what was shown, both under one lock; ShowFrame
 * wakes the threads in WaitForFrames once its record is complete.
 */
#include "player/MemoryDisplay.h"

#include <utility>

namespace marvo {

void TMemoryDisplay::ShowFrame(std::shared_ptr<const TDisplayFrame> frame) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The frame is read before its pointer is moved away below, so it must not be null.
    FShown.push_back({frame->Pts, frame->MasterClock, std::chrono::steady_clock::now()});
    FLast = std::move(frame);
  }
  FChanged.notify_all();
}

std::shared_ptr<const TDisplayFrame> TMemoryDisplay::LastFrame() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLast;
}

int TMemoryDisplay::FrameCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FShown.size());
}

std::vector<TMemoryDisplay::TShown> TMemoryDisplay::Shown() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FShown;
}

void TMemoryDisplay::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FShown.clear();
  FLast.reset();
}

bool TMemoryDisplay::WaitForFrames(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(FLock);
  // The count starts again at Clear; 0 or less returns true at once.
  return FChanged.wait_for(lock, timeout, [&] { return static_cast<int>(FShown.size()) >= count; });
}

}  // namespace marvo
