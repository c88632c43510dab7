#pragma once

// What the frame hooks and the preview keep from one picture to the next during a run.

#include <cstdint>
#include <memory>

#include "engine/FrameConverter.h"
#include "engine/Previewer.h"

namespace marvo {

struct TPreviewState {
  TRGBFrameConverter Converter;           // the encoded picture as a bitmap
  std::shared_ptr<TPreviewer> Previewer;  // changed only under PreviewFlagsLock
  int64_t LastUpdate = 0;                 // wall clock of the last preview, microseconds
};

}  // namespace marvo
