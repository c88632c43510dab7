#pragma once

// The queue between the read thread and one decoder. Besides packets it carries two markers: a
// flush (a seek happened: the decoder forgets what it holds) and a drain (the file ended: the
// decoder hands out what it still holds).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "medialib/AvPtr.h"

namespace marvo {

enum class TQueueEntryKind { Packet, Flush, Drain };

struct TQueueEntry {
  TQueueEntryKind Kind = TQueueEntryKind::Packet;
  TPacketPtr Packet;  // set for Packet entries only
};

enum class TQueueGetResult { Got, Empty, Aborted };

class TPacketQueue {
 public:
  // What one queued entry counts towards ByteSize besides its data: the cost of its node.
  static constexpr int64_t NodeSize = static_cast<int64_t>(sizeof(TQueueEntry)) + 2 * sizeof(void *);

  // Takes the packet's data over (the packet is left empty). False when the packet's data cannot be
  // made owned; the packet is then dropped.
  bool Put(AVPacket *packet);
  void PutMarker(TQueueEntryKind kind);

  // Blocks until an entry or the abort arrives.
  TQueueGetResult Get(TQueueEntry &entry);
  // Waits at most `timeout`; Empty when nothing arrived in time.
  TQueueGetResult Get(TQueueEntry &entry, std::chrono::milliseconds timeout);

  // Wakes every waiter for good; later Gets answer Aborted.
  void Abort();
  bool Aborted() const;
  void Flush();

  int64_t ByteSize() const;
  int Count() const;

 private:
  TQueueGetResult TakeFirst(TQueueEntry &entry);
  void Append(TQueueEntry entry, int64_t dataSize);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TQueueEntry> FEntries;
  int64_t FByteSize = 0;
  bool FAborted = false;
};

}  // namespace marvo
