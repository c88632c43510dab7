/*
 * Brings calls from any thread to one main thread. InvokeSync wraps a call, hands it to Post and
 * sleeps on a shared record until the call has run or is given up. TPlainDispatcher implements the
 * queue: immediate calls wait in one list, delayed ones in a map sorted by due time, and
 * TakeDueCall moves them over as they fall due. One lock guards both, and it is released before a
 * queued call runs, so that call may post others.
 */
#include "common/MainThreadDispatcher.h"

#include <exception>
#include <memory>

namespace marvo {

namespace {

// One synchronous call on its way to the main thread. It outlives an abandoning caller: the queued
// call still holds it and then sees that it must not run.
struct TSyncCall {
  // Guards the three flags. Error is written before Done is set under this lock, so the caller
  // reads it only once it is complete.
  std::mutex Lock;
  std::condition_variable Changed;
  const TMainThreadDispatcher::TCall *Call = nullptr;  // valid only until the caller abandons
  bool Started = false;
  bool Done = false;
  bool Abandoned = false;
  std::exception_ptr Error;
};

constexpr auto AbandonPollInterval = std::chrono::milliseconds(20);

}  // namespace

bool TMainThreadDispatcher::InvokeSync(const TCall &call, const std::function<bool()> &abandon) {
  // Posting to itself and then waiting would block the main thread forever.
  if (IsMainThread()) {
    call();
    return true;
  }
  auto sync = std::make_shared<TSyncCall>();
  sync->Call = &call;
  Post([sync] {
    {
      // Started and Abandoned are tested and set under the same lock, so only one side wins. After
      // abandonment Call may point to a call that no longer exists, and this return keeps it from
      // being touched.
      std::lock_guard<std::mutex> lock(sync->Lock);
      if (sync->Abandoned) return;
      sync->Started = true;
    }
    try {
      (*sync->Call)();
    } catch (...) {
      // Carries the exception to the waiting thread instead of letting it escape into the main
      // thread's loop.
      sync->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(sync->Lock);
      sync->Done = true;
    }
    sync->Changed.notify_all();
  });

  std::unique_lock<std::mutex> lock(sync->Lock);
  while (!sync->Done) {
    // Asked only before the start: a call already running may use the caller's variables, so the
    // caller must then wait for its end.
    if (!sync->Started && abandon && abandon()) {
      sync->Abandoned = true;
      return false;
    }
    // What `abandon` watches can change without a notification, hence the timed wait.
    if (abandon)
      sync->Changed.wait_for(lock, AbandonPollInterval);
    else
      sync->Changed.wait(lock);
  }
  if (sync->Error) std::rethrow_exception(sync->Error);
  return true;
}

void TMainThreadDispatcher::WaitServing(const std::function<bool()> &done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TPlainDispatcher::TPlainDispatcher() : FMainThread(std::this_thread::get_id()) {}

bool TPlainDispatcher::IsMainThread() const {
  return std::this_thread::get_id() == FMainThread;
}

void TPlainDispatcher::Post(TCall call) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FDue.push_back(std::move(call));
  }
  FPosted.notify_all();
}

void TPlainDispatcher::PostDelayed(int delayMs, TCall call) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    const TClock::time_point due = TClock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
    FDelayed.emplace(std::make_pair(due, FSequence++), std::move(call));
  }
  FPosted.notify_all();
}

bool TPlainDispatcher::TakeDueCall(TCall &call) {
  std::lock_guard<std::mutex> lock(FLock);
  // Delayed calls that fell due join the immediate ones in due order.
  const TClock::time_point now = TClock::now();
  // The map is sorted, so the loop can stop at the first entry that is not yet due.
  while (!FDelayed.empty() && FDelayed.begin()->first.first <= now) {
    FDue.push_back(std::move(FDelayed.begin()->second));
    FDelayed.erase(FDelayed.begin());
  }
  if (FDue.empty()) return false;
  call = std::move(FDue.front());
  FDue.pop_front();
  return true;
}

int TPlainDispatcher::ProcessMessages() {
  int count = 0;
  TCall call;
  while (TakeDueCall(call)) {
    call();
    ++count;
  }
  return count;
}

bool TPlainDispatcher::RunUntil(const std::function<bool()> &done, int timeoutMs) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (done()) return true;
    TCall call;
    if (TakeDueCall(call)) {
      call();
      continue;
    }
    std::unique_lock<std::mutex> lock(FLock);
    // A call may have arrived after TakeDueCall let go of the lock; its notification is already
    // past, so sleeping now would delay it.
    if (!FDue.empty()) continue;
    TClock::time_point wakeAt = TClock::time_point::max();
    if (!FDelayed.empty()) wakeAt = FDelayed.begin()->first.first;
    // The deadline is looked at only when no call is due. A timeout of 0 therefore still runs the
    // calls that are waiting.
    if (timeoutMs >= 0) {
      if (TClock::now() >= deadline) return done();
      if (deadline < wakeAt) wakeAt = deadline;
    }
    // Conditions that `done` watches may change in other threads without a post; look again now
    // and then rather than trusting that every change posts something.
    const TClock::time_point poll = TClock::now() + std::chrono::milliseconds(50);
    if (poll < wakeAt) wakeAt = poll;
    FPosted.wait_until(lock, wakeAt);
  }
}

void TPlainDispatcher::WaitServing(const std::function<bool()> &done) {
  RunUntil(done);
}

size_t TPlainDispatcher::PendingCalls() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDue.size() + FDelayed.size();
}

}  // namespace marvo
