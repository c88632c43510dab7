#pragma once

// Routing of the media libraries' log output. One callback serves the whole process: it assembles
// the pieces that each thread logs into whole lines (a library often logs a line in several calls)
// and hands every complete line to each live conversion component, which gives it to the task that
// runs on the logging thread.

#include <cstdarg>
#include <list>
#include <string>

#include "engine/EngineThread.h"

namespace marvo {

// What receives the library's lines: a conversion component.
class TLibraryLogSink {
 public:
  virtual ~TLibraryLogSink() = default;
  // `level` is on the engine's scale (0 error, 1 information, 2 debug, 3 everything).
  virtual void LibraryLogLine(TThreadId thread, int level, const std::string &line) = 0;
};

// The unfinished last line of one thread's log output.
struct TLogItem {
  TThreadId ThreadID = 0;
  std::string Pending;
};

// The pending lines of all threads. The first item always exists: the common case of one logging
// thread needs no search.
class TLogList {
 public:
  TLogList();
  // The item of the thread: the first one when it is unused or already the thread's, else the
  // thread's own further down, else a new empty one right after the first.
  TLogItem &Lookup(TThreadId thread);
  // Forgets every thread's pending text.
  void Clear();
  size_t Count() const { return FItems.size(); }

 private:
  std::list<TLogItem> FItems;
};

// Size of a line buffer of the routing: a line longer than this less one is cut to fit.
constexpr size_t LibraryLogLineSize = 2048;

// The callback that LoadMediaLibraries installs with av_log_set_callback.
void LibraryLogCallback(void *object, int level, const char *format, va_list args);
void InstallLibraryLogCallback();

// Live components. Unregistering waits until no other thread is delivering a line to the sink.
void RegisterLibraryLogSink(TLibraryLogSink *sink);
void UnregisterLibraryLogSink(TLibraryLogSink *sink);

// Forgets all pending line pieces (start and end of a run).
void ClearThreadLogs();
// Number of threads with an item in the pending-line list.
size_t ThreadLogCount();

// The "[name @ ADDRESS]" that starts a line logged by a library object.
std::string LibraryLogPrefix(void *object);

}  // namespace marvo
