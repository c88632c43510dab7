/*
 * Translates log levels between the engine's scale and the libraries' one, and holds the single
 * threshold the whole process shares.
 */
#include "engine/EngineLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace marvo {

std::atomic<int> &LogThreshold() {
  static std::atomic<int> threshold{1};
  return threshold;
}

int LibraryLogLevel(int engineLevel) {
  if (engineLevel < 0) return AV_LOG_QUIET;
  switch (engineLevel) {
    case 0:
      return AV_LOG_ERROR;
    case 1:
      return AV_LOG_INFO;
    case 2:
      return AV_LOG_DEBUG;
    default:
      return AV_LOG_TRACE;
  }
}

// Compares ranges, not exact values: AV_LOG_WARNING lies between error and info, so it becomes 1.
int EngineLogLevel(int libraryLevel) {
  if (libraryLevel <= AV_LOG_ERROR) return 0;
  if (libraryLevel <= AV_LOG_INFO) return 1;
  if (libraryLevel <= AV_LOG_DEBUG) return 2;
  return 3;
}

}  // namespace marvo
