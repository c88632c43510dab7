#pragma once

// Turns a decoded picture into a display frame: upright as the stream's display matrix says,
// fitted into the display area and converted to the display's format, in one conversion.
//
// Threads: one converter per thread. The video pipeline's decoder thread converts each picture
// ahead of its time; the event thread keeps one of its own for showing a picture again (a resize,
// picture subtitles blended in late). The frames come from a pool that any thread may use.

#include <memory>

#include "medialib/AvPtr.h"
#include "medialib/PictureTurn.h"
#include "player/DisplayFramePool.h"

namespace marvo {

struct TAreaSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TAreaSize &) const = default;
};

class TDisplayConverter {
 public:
  enum class TResult { Made, Nothing, Failed };

  TDisplayConverter(std::shared_ptr<TDisplayFramePool> pool, int scalerFlags)
      : FPool(std::move(pool)), FScalerFlags(scalerFlags), FReduced(MakeFrame()) {}

  // Made: `frame` holds the picture fitted into `area` (its size and place, the area's size, the
  // time); Nothing: the area is too small to show anything; Failed: no conversion to the display's
  // format could be made.
  TResult Convert(AVFrame *picture, double pts, const TPictureTurn &turn, AVRational streamAspect, TAreaSize area,
                  std::shared_ptr<TDisplayFrame> &frame);

 private:
  const std::shared_ptr<TDisplayFramePool> FPool;
  const int FScalerFlags;
  TSwsPtr FScaler;
  TPictureTurner FTurner;
  TFramePtr FReduced;  // a deep picture shown at its own size, in 8 bits
};

}  // namespace marvo
