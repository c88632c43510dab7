#pragma once

// The engine's preview window, behind an interface so that the engine never includes a window
// library. The application installs a factory; without one the engine shows no window.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/Bitmap.h"

namespace marvo {

class TPreviewer {
 public:
  // May be destroyed in any thread; the window itself goes away in the main thread.
  virtual ~TPreviewer() = default;
  // Called in the task's thread: takes a copy of the bitmap and has the main thread show it (the
  // window appears with the first frame), without waiting for the main thread. The caption shows
  // pts (microseconds; AV_NOPTS_VALUE = "N/A"). False once the user has closed the window.
  virtual bool ShowFrame(const TBitmap &bitmap, int frameNumber, int64_t pts) = 0;
};

using TPreviewerFactory = std::function<std::unique_ptr<TPreviewer>()>;

// Installs (or, with an empty function, removes) the factory of preview windows.
void SetPreviewerFactory(TPreviewerFactory factory);
// A new preview window, or nullptr when no factory is installed.
std::unique_ptr<TPreviewer> CreatePreviewer();

// Process-wide: serialises reading and changing the tasks' PreviewFlags with the preview work.
std::mutex &PreviewFlagsLock();

}  // namespace marvo
