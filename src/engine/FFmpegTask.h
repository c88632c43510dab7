#pragma once

// One conversion task of the component (TFFmpeg: an engine with its place in the list, the thread
// that runs it, its options records and a probe of its input) and the component's list of them.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CustomFFmpeg.h"
#include "engine/EngineThread.h"
#include "engine/TaskOptions.h"
#include "probe/AVProbe.h"

namespace marvo {

class TFFmpeg : public TCustomFFmpeg {
 public:
  TFFmpeg();
  ~TFFmpeg() override;

  // Detaches the probe before the input it describes is closed.
  void ReleaseFiles() override;

  void SetInputOptions(const TInputOptions &options) { InputOptions = options; }
  void SetOutputOptions(const TOutputOptions &options) { OutputOptions = options; }
  void ResetInputOptions() { InputOptions = TInputOptions(); }
  void ResetOutputOptions() { OutputOptions = TOutputOptions(); }
  void ApplyExtOptions(const std::string &text, bool secondPass);

  std::atomic<int> Index{-1};          // position in the list; renumbered when an earlier task goes
  std::atomic<TThreadId> ThreadID{0};  // the thread that runs the task; 0 before it starts
  // The task had ended (run or stopped) before the component's current start: it cannot run again
  // and its notice is given again (component only, under its event lock).
  bool EndedBeforeStart = false;
  TInputOptions InputOptions;    // copy of the record given to AppendInputFile
  TOutputOptions OutputOptions;  // copy of the record given to the last AppendOutputFile
  // Describes the opened input. Main thread only, and not while the task runs: the run's end
  // closes the input and detaches the probe in the run's thread.
  TAVProbe Probe;
};

// The tasks in order. Safe to call from any thread: the log routing looks tasks up by thread while
// the main thread changes the list. A task is freed outside the list's lock, as freeing waits for
// the task's thread, which may itself be looking up the list.
class TFFmpegList {
 public:
  TFFmpegList() = default;
  ~TFFmpegList();
  TFFmpegList(const TFFmpegList &) = delete;
  TFFmpegList &operator=(const TFFmpegList &) = delete;

  // Appends the task, sets its Index and returns it.
  int Add(std::unique_ptr<TFFmpeg> task);
  // The task at `index`; an index outside the list raises EListError.
  TFFmpeg *Items(int index) const;
  int Count() const;
  // Frees the task; every later task's Index becomes its new position.
  void Delete(int index);
  void Clear();
  // The first task whose ThreadID is `thread`, or nullptr.
  TFFmpeg *FindByThreadID(TThreadId thread) const;
  // The Index of that task, or -1; the answer stays usable after the lock is released.
  int IndexOfThread(TThreadId thread) const;

 private:
  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TFFmpeg>> FItems;
};

// The list's own range error: "List index out of bounds (%d)".
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace marvo
