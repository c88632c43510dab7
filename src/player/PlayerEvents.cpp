/*
 * Carries events to a playback's event thread and turns SDL timer callbacks into Refresh events.
 * Schedule files a ticket under a fresh id and arms a timer that carries just this id; OnTimer
 * trades the id for the queue, erases the ticket and pushes. The ticket table is shared by the
 * whole process under its own lock, separate from the lock inside each queue.
 */
#include "player/PlayerEvents.h"

#include <SDL2/SDL.h>

#include <map>
#include <vector>

namespace marvo {

namespace {

struct TTicket {
  // Weak, so that a pending timer does not keep the queue of a closed playback alive.
  std::weak_ptr<TPlayerEventQueue> Queue;
  SDL_TimerID Timer = 0;
};

struct TTicketTable {
  std::mutex Lock;
  std::map<uint64_t, TTicket> Tickets;
  uint64_t NextId = 1;
};

TTicketTable &Table() {
  static TTicketTable table;
  return table;
}

Uint32 OnTimer(Uint32, void *param) {
  const uint64_t id = reinterpret_cast<uintptr_t>(param);
  // This strong reference keeps the queue alive for the Push, which runs after the table's lock is
  // released.
  std::shared_ptr<TPlayerEventQueue> queue;
  {
    TTicketTable &table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    const auto found = table.Tickets.find(id);
    if (found == table.Tickets.end()) return 0;
    queue = found->second.Queue.lock();
    table.Tickets.erase(found);
  }
  if (queue) queue->Push({TPlayerEventKind::Refresh, 0, 0});
  return 0;  // one-shot: the handler of the refresh arms the next one
}

}  // namespace

void TPlayerEventQueue::Push(const TPlayerEvent &event) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back(event);
  }
  FChanged.notify_one();
}

TPlayerEvent TPlayerEventQueue::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  // The condition also covers events pushed before the wait began and spurious wake-ups; events
  // leave in the order they came.
  FChanged.wait(lock, [this] { return !FEvents.empty(); });
  const TPlayerEvent event = FEvents.front();
  FEvents.pop_front();
  return event;
}

bool TRefreshTimers::Schedule(int delayMs) {
  TTicketTable &table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  const uint64_t id = table.NextId++;
  // The ticket is in the table before the timer can fire: OnTimer waits for this lock.
  TTicket &ticket = table.Tickets[id];
  ticket.Queue = FQueue;
  ticket.Timer = SDL_AddTimer(static_cast<Uint32>(delayMs < 1 ? 1 : delayMs), OnTimer,
                              reinterpret_cast<void *>(static_cast<uintptr_t>(id)));
  if (ticket.Timer == 0) {
    table.Tickets.erase(id);
    return false;
  }
  return true;
}

void TRefreshTimers::CancelAll() {
  std::vector<SDL_TimerID> timers;
  {
    TTicketTable &table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    for (auto it = table.Tickets.begin(); it != table.Tickets.end();) {
      const std::shared_ptr<TPlayerEventQueue> queue = it->second.Queue.lock();
      // Tickets whose queue is already gone are swept out too, whichever playback they belonged
      // to.
      if (!queue || queue == FQueue) {
        timers.push_back(it->second.Timer);
        it = table.Tickets.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A callback already running meanwhile finds its ticket erased and pushes nothing.
  for (SDL_TimerID timer : timers) SDL_RemoveTimer(timer);
}

}  // namespace marvo
