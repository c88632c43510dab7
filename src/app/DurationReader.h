#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/MainThreadDispatcher.h"

namespace marvo {

// What probing one source found out.
struct TDurationResult {
  std::string Path;
  bool Ok = false;
  int64_t DurationUs = -1;  // -1 when the container does not know it
  std::string Error;        // why the file cannot be used, when not Ok
};

// Opens sources with the media probe on worker threads, so that a window stays responsive while
// many files are added, and hands the results to the main thread in the order the files were
// given, across all requests. The media libraries must be loaded. Results still on their way when
// the reader is destroyed are dropped; the destructor waits for probes already running.
class TDurationReader {
 public:
  using TResultEvent = std::function<void(const TDurationResult &result)>;
  using TDoneEvent = std::function<void()>;

  // A file whose probe has not answered within this is given up with a message: a stalled network
  // folder must not hold up the files added after it (their results wait for its turn) nor the
  // reader's end.
  static constexpr int DefaultGiveUpMs = 20000;

  explicit TDurationReader(TMainThreadDispatcher &dispatcher, int workers = 2, int giveUpMs = DefaultGiveUpMs);
  ~TDurationReader();
  TDurationReader(const TDurationReader &) = delete;
  TDurationReader &operator=(const TDurationReader &) = delete;

  // Set to true, it cancels the request it came with: its files still waiting are not probed and
  // no more results of it are handed over; its end still comes, in its turn.
  using TCancelFlag = std::shared_ptr<std::atomic<bool>>;

  // Main thread. `onResult` runs in the main thread once per file, in order, after the results of
  // every earlier request; `onDone` runs after the last of them (at once, through the dispatcher,
  // for an empty list). Answers the request's cancel flag.
  TCancelFlag Read(const std::vector<std::string> &files, TResultEvent onResult, TDoneEvent onDone);
  // Files asked for whose result has not been delivered yet.
  int Pending() const;

  // Probes one file in the calling thread. Only a regular file is opened: a named pipe or a device
  // could keep its open waiting for ever. `giveUp` (when set) is asked while the probe waits.
  static TDurationResult Probe(const std::string &path, const std::function<bool()> &giveUp = {});

 private:
  struct TBatch {
    TResultEvent OnResult;
    TDoneEvent OnDone;
    TCancelFlag Cancelled;
  };
  struct TJob {
    uint64_t Sequence = 0;
    std::string Path;
    std::shared_ptr<TBatch> Batch;
    bool LastOfBatch = false;
    bool EndOnly = false;  // the end of a request without files
  };
  struct TState {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Queue;
    std::map<uint64_t, std::pair<TJob, TDurationResult>> Ready;
    uint64_t NextSequence = 0;
    uint64_t NextDelivery = 0;
    bool Stopping = false;
    std::atomic<bool> StopAsked{false};  // Stopping, for the probes running without the lock
    int GiveUpMs = DefaultGiveUpMs;
    bool Alive = true;  // false once the reader is gone
    TMainThreadDispatcher *Dispatcher = nullptr;
  };

  static void WorkerLoop(const std::shared_ptr<TState> &state);
  // Main thread: hands over every result whose predecessors have all been handed over. A handler's
  // exception goes on to the caller; the results after it are delivered by a fresh call.
  static void Deliver(const std::shared_ptr<TState> &state);

  TMainThreadDispatcher &FDispatcher;
  std::shared_ptr<TState> FState = std::make_shared<TState>();
  std::vector<std::thread> FWorkers;
};

}  // namespace marvo
