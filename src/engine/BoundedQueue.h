#pragma once

// A small first-in first-out queue between two stages of a transcode. It holds at most a few items,
// so a fast producer waits for a slow consumer instead of piling up pictures in memory. Every wait
// ends when the queue is closed (the producer is done: the consumer takes what is left) or aborted
// (a stage failed or the run is torn down: both sides give up at once).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace marvo {

template <typename T>
class TBoundedQueue {
 public:
  explicit TBoundedQueue(size_t capacity) : FCapacity(capacity > 0 ? capacity : 1) {}

  // Waits for room; false (the item is dropped) when the queue was aborted or closed meanwhile.
  bool Push(T item) {
    std::unique_lock<std::mutex> lock(FLock);
    FRoom.wait(lock, [this] { return FItems.size() < FCapacity || FAborted || FClosed; });
    if (FAborted || FClosed) return false;
    FItems.push_back(std::move(item));
    lock.unlock();
    FReady.notify_one();
    return true;
  }

  // Waits for an item; nothing once the queue is aborted, or closed and empty.
  std::optional<T> Pop() {
    std::unique_lock<std::mutex> lock(FLock);
    FReady.wait(lock, [this] { return !FItems.empty() || FAborted || FClosed; });
    if (FAborted || FItems.empty()) return std::nullopt;
    std::optional<T> item(std::move(FItems.front()));
    FItems.pop_front();
    lock.unlock();
    FRoom.notify_one();
    return item;
  }

  // No more items will come; the consumer still gets those queued.
  void Close() { SetFlag(FClosed); }
  // Both sides stop waiting; queued items are dropped.
  void Abort() {
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FAborted = true;
      dropped.swap(FItems);
    }
    FReady.notify_all();
    FRoom.notify_all();
  }
  bool Aborted() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FAborted;
  }

 private:
  void SetFlag(bool &flag) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      flag = true;
    }
    FReady.notify_all();
    FRoom.notify_all();
  }

  const size_t FCapacity;
  mutable std::mutex FLock;
  std::condition_variable FReady;  // an item arrived, or the queue closed or aborted
  std::condition_variable FRoom;   // an item left, or the queue closed or aborted
  std::deque<T> FItems;
  bool FClosed = false;
  bool FAborted = false;
};

}  // namespace marvo
