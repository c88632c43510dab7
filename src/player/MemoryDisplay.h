#pragma once

// A display without a window: it keeps the newest frame and what was shown, for tests and
// benchmarks.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "player/PlayerDisplay.h"

namespace marvo {

class TMemoryDisplay : public TPlayerDisplay {
 public:
  struct TShown {
    double Pts;
    double MasterClock;
    std::chrono::steady_clock::time_point At;
  };

  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override;

  std::shared_ptr<const TDisplayFrame> LastFrame() const;
  int FrameCount() const;
  std::vector<TShown> Shown() const;
  void Clear();
  // Waits until `count` frames in all have been shown; false when `timeout` passed first.
  bool WaitForFrames(int count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::shared_ptr<const TDisplayFrame> FLast;
  std::vector<TShown> FShown;
};

}  // namespace marvo
