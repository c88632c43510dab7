#pragma once

// Log levels. The engine numbers its messages -1 (the message that ended a run), 0 (error),
// 1 (information and warnings), 2 (debug), 3 (everything); the media libraries have their own scale.

#include <atomic>

namespace marvo {

// The level of library messages that still get through, on the engine's scale (1 at start). The
// verbosity of the engine configured or started last sets it for the whole process.
std::atomic<int> &LogThreshold();

// Engine level -> the libraries' level for av_log_set_level.
int LibraryLogLevel(int engineLevel);
// The level of a library message -> the engine's scale.
int EngineLogLevel(int libraryLevel);

}  // namespace marvo
