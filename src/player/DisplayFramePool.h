#pragma once

// Frames for the display, reused once the display lets go of them: a 1080p picture is 6 MB, and
// getting fresh memory for every picture costs more than converting it.

#include <memory>
#include <mutex>
#include <vector>

#include "player/PlayerDisplay.h"

namespace marvo {

class TDisplayFramePool : public std::enable_shared_from_this<TDisplayFramePool> {
 public:
  static std::shared_ptr<TDisplayFramePool> Create() {
    return std::shared_ptr<TDisplayFramePool>(new TDisplayFramePool);
  }
  // A frame nobody else holds; its picture has the size of some earlier use.
  std::shared_ptr<TDisplayFrame> Take();

 private:
  TDisplayFramePool() = default;
  void Return(TDisplayFrame *frame);

  std::mutex FLock;
  std::vector<std::unique_ptr<TDisplayFrame>> FFree;
};

}  // namespace marvo
