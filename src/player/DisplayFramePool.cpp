#include "player/DisplayFramePool.h"

namespace marvo {

namespace {

// Enough for the frame the display paints, the one it holds next, the one waiting in the picture
// slot and the one the decoder thread converts meanwhile.
constexpr size_t KeptFrames = 4;

}  // namespace

std::shared_ptr<TDisplayFrame> TDisplayFramePool::Take() {
  std::unique_ptr<TDisplayFrame> frame;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FFree.empty()) {
      frame = std::move(FFree.back());
      FFree.pop_back();
    }
  }
  if (!frame) frame = std::make_unique<TDisplayFrame>();
  std::shared_ptr<TDisplayFramePool> pool = shared_from_this();
  return std::shared_ptr<TDisplayFrame>(frame.release(), [pool](TDisplayFrame *f) { pool->Return(f); });
}

void TDisplayFramePool::Return(TDisplayFrame *frame) {
  std::unique_ptr<TDisplayFrame> owned(frame);
  std::lock_guard<std::mutex> lock(FLock);
  if (FFree.size() < KeptFrames) FFree.push_back(std::move(owned));
}

}  // namespace marvo
