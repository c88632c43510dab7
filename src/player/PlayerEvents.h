#pragma once

// The events a playback's event thread handles, and the timers that post refreshes.
//
// SDL's own event queue is one per process: with two players, one event thread would take the
// other's events. Each playback therefore has a queue of its own; SDL's timers post into it through
// a table of tickets, so a timer that fires after its playback closed finds no ticket and does
// nothing.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace marvo {

enum class TPlayerEventKind { Refresh, Resize, Quit };

struct TPlayerEvent {
  TPlayerEventKind Kind = TPlayerEventKind::Refresh;
  int Width = 0;  // Resize only
  int Height = 0;
};

class TPlayerEventQueue {
 public:
  void Push(const TPlayerEvent &event);
  TPlayerEvent Wait();

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TPlayerEvent> FEvents;
};

// The refresh timers of one playback. Destroying it cancels every timer still pending.
class TRefreshTimers {
 public:
  explicit TRefreshTimers(std::shared_ptr<TPlayerEventQueue> queue) : FQueue(std::move(queue)) {}
  ~TRefreshTimers() { CancelAll(); }
  TRefreshTimers(const TRefreshTimers &) = delete;
  TRefreshTimers &operator=(const TRefreshTimers &) = delete;

  // One Refresh event after `delayMs` (at least 1 ms). False when SDL refuses the timer.
  bool Schedule(int delayMs);
  void CancelAll();

 private:
  std::shared_ptr<TPlayerEventQueue> FQueue;
};

}  // namespace marvo
