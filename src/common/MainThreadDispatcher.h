#pragma once

// Work handed to the main thread. The windows install a dispatcher over the Qt event loop; a
// command-line program and the tests use TPlainDispatcher, a queue that the main thread pumps.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace marvo {

class TMainThreadDispatcher {
 public:
  using TCall = std::function<void()>;

  virtual ~TMainThreadDispatcher() = default;

  virtual bool IsMainThread() const = 0;
  // Queues a call for the main thread; returns at once. Callable from any thread.
  virtual void Post(TCall call) = 0;
  // Queues a call that the main thread runs once `delayMs` milliseconds have passed.
  virtual void PostDelayed(int delayMs, TCall call) = 0;

  // Waits in the main thread until `done` answers true. A dispatcher that can serve its calls (and,
  // in the windows, the user's input) meanwhile does so, so that a long wait leaves the program
  // answering and a call that ends the wait can still arrive. The default only looks every 10 ms.
  virtual void WaitServing(const std::function<bool()> &done);

  // Runs `call` in the main thread and waits until it returned (an exception it raises is raised
  // here again). In the main thread it runs at once. While the main thread has not begun the call,
  // `abandon` (when given) is asked about every 20 ms; once it answers true the call is dropped for
  // good and InvokeSync answers false. This keeps a worker from waiting for a main thread that
  // itself waits for that worker to stop.
  bool InvokeSync(const TCall &call, const std::function<bool()> &abandon = {});
};

class TPlainDispatcher : public TMainThreadDispatcher {
 public:
  // The thread that makes the dispatcher is its main thread.
  TPlainDispatcher();

  bool IsMainThread() const override;
  void Post(TCall call) override;
  void PostDelayed(int delayMs, TCall call) override;
  void WaitServing(const std::function<bool()> &done) override;

  // Runs, in order, every call that is due now (calls they post are run too when due). Main thread
  // only. Answers how many calls ran.
  int ProcessMessages();
  // Runs due calls, sleeping while none is due, until `done` answers true (checked after every
  // call and on entry) or `timeoutMs` passed (negative: no limit). Answers `done`'s last answer.
  bool RunUntil(const std::function<bool()> &done, int timeoutMs = -1);
  // Number of calls waiting, due or not.
  size_t PendingCalls() const;

 private:
  using TClock = std::chrono::steady_clock;
  // Takes the first due call off the queue; false when none is due.
  bool TakeDueCall(TCall &call);

  std::thread::id FMainThread;
  mutable std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<TCall> FDue;
  // Delayed calls by due time; the sequence number keeps calls of the same due time in order.
  std::map<std::pair<TClock::time_point, uint64_t>, TCall> FDelayed;
  uint64_t FSequence = 0;
};

}  // namespace marvo
