#include "engine/LibraryLog.h"

#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "common/Format.h"
#include "engine/EngineLog.h"
#include "medialib/DecoderErrorWatch.h"

namespace marvo {

namespace {

struct TSinkEntry {
  TLibraryLogSink *Sink = nullptr;
  int Users = 0;  // deliveries in progress
  bool Alive = true;
};

// The process-wide routing state. Its lock is held only while lines are assembled and while the
// sink list changes, never while a line is delivered: delivering takes the component's event lock,
// and a thread holding that lock may log through the libraries.
struct TRouting {
  std::mutex Lock;
  std::condition_variable Delivered;
  TLogList Logs;
  std::list<TSinkEntry> Sinks;
};

TRouting &Routing() {
  static TRouting *routing = new TRouting;  // never freed: worker threads may log at process exit
  return *routing;
}

// Deliveries running on this thread, so that a sink unregistered from inside its own delivery
// does not wait for itself.
thread_local std::vector<const TSinkEntry *> DeliveringHere;

void ReleaseSinks(TRouting &routing, const std::vector<TSinkEntry *> &entries) {
  std::lock_guard<std::mutex> lock(routing.Lock);
  for (TSinkEntry *entry : entries) {
    --entry->Users;
    if (!entry->Alive && entry->Users == 0)
      routing.Sinks.remove_if([entry](const TSinkEntry &e) { return &e == entry; });
  }
  routing.Delivered.notify_all();
}

// Appends as much of `piece` as fits into one line of the routing's line size.
void AppendCut(std::string &line, const std::string &piece) {
  const size_t room = LibraryLogLineSize - 1 > line.size() ? LibraryLogLineSize - 1 - line.size() : 0;
  line.append(piece, 0, std::min(room, piece.size()));
}

}  // namespace

TLogList::TLogList() : FItems(1) {}

TLogItem &TLogList::Lookup(TThreadId thread) {
  TLogItem &first = FItems.front();
  if (first.ThreadID == 0 || first.ThreadID == thread) {
    first.ThreadID = thread;
    return first;
  }
  for (TLogItem &item : FItems)
    if (item.ThreadID == thread) return item;
  return *FItems.insert(std::next(FItems.begin()), TLogItem{thread, std::string()});
}

void TLogList::Clear() {
  FItems.resize(1);
  FItems.front() = TLogItem();
}

std::string LibraryLogPrefix(void *object) {
  if (!object) return std::string();
  const AVClass *description = *static_cast<const AVClass *const *>(object);
  if (!description) return std::string();
  const char *name = description->item_name ? description->item_name(object) : description->class_name;
  // The full width of an address on this machine: fewer digits would cut it.
  return Format("[%s @ %0*" PRIXPTR "]", name ? name : "", static_cast<int>(sizeof(void *) * 2),
                reinterpret_cast<uintptr_t>(description));
}

void LibraryLogCallback(void *object, int level, const char *format, va_list args) {
  // A player in the same process learns of its decoder's errors whatever the threshold.
  NoteLibraryLog(object, level);
  const int engineLevel = EngineLogLevel(level);
  if (LogThreshold().load() < engineLevel) return;

  // Lines are put together per thread and delivered to the task the thread works for.
  const TThreadId thread = CurrentThreadId();
  const TThreadId owner = LogThreadId();
  // Formatted in full: a line end beyond the line size must still end the line, or every later
  // message of the thread would be appended to a full line and lost.
  const std::string message = FormatV(format, args);
  TRouting &routing = Routing();
  std::vector<std::string> lines;
  std::vector<TSinkEntry *> sinks;
  {
    std::lock_guard<std::mutex> lock(routing.Lock);
    TLogItem &item = routing.Logs.Lookup(thread);
    std::string text = item.Pending.empty() ? LibraryLogPrefix(object) : std::move(item.Pending);
    size_t start = 0;
    for (size_t lf; (lf = message.find('\n', start)) != std::string::npos; start = lf + 1) {
      AppendCut(text, message.substr(start, lf - start));
      lines.push_back(std::move(text));
      text.clear();
    }
    AppendCut(text, message.substr(start));
    item.Pending = std::move(text);

    if (lines.empty()) return;
    for (TSinkEntry &entry : routing.Sinks) {
      if (!entry.Alive) continue;
      ++entry.Users;
      sinks.push_back(&entry);
    }
  }

  for (TSinkEntry *entry : sinks) DeliveringHere.push_back(entry);
  try {
    for (const std::string &line : lines)
      for (TSinkEntry *entry : sinks)
        if (entry->Sink) entry->Sink->LibraryLogLine(owner, engineLevel, line);
  } catch (...) {
    // A log handler that throws must not unwind through the media library's C code.
  }
  DeliveringHere.resize(DeliveringHere.size() - sinks.size());
  ReleaseSinks(routing, sinks);
}

void InstallLibraryLogCallback() {
  LibraryLogClaimed();
  av_log_set_callback(LibraryLogCallback);
}

void RegisterLibraryLogSink(TLibraryLogSink *sink) {
  TRouting &routing = Routing();
  std::lock_guard<std::mutex> lock(routing.Lock);
  routing.Sinks.push_back(TSinkEntry{sink, 0, true});
}

void UnregisterLibraryLogSink(TLibraryLogSink *sink) {
  TRouting &routing = Routing();
  std::unique_lock<std::mutex> lock(routing.Lock);
  for (auto it = routing.Sinks.begin(); it != routing.Sinks.end(); ++it) {
    TSinkEntry &entry = *it;
    if (entry.Sink != sink || !entry.Alive) continue;
    entry.Alive = false;
    const int ownUses = static_cast<int>(std::count(DeliveringHere.begin(), DeliveringHere.end(), &entry));
    routing.Delivered.wait(lock, [&] { return entry.Users <= ownUses; });
    // A delivery still running on this very thread must find no sink to call when it goes on.
    entry.Sink = nullptr;
    if (entry.Users == 0) routing.Sinks.erase(it);
    return;
  }
}

void ClearThreadLogs() {
  TRouting &routing = Routing();
  std::lock_guard<std::mutex> lock(routing.Lock);
  routing.Logs.Clear();
}

size_t ThreadLogCount() {
  TRouting &routing = Routing();
  std::lock_guard<std::mutex> lock(routing.Lock);
  return routing.Logs.Count();
}

}  // namespace marvo
