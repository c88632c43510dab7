/*
 * Passes packets and markers through one first-in, first-out list, so a marker takes effect
 * exactly between the packets around it. Put and PutMarker both end in Append, both forms of Get
 * in TakeFirst; these keep the byte total in step with the list. An abort goes before entries
 * still queued, and Flush does not undo it.
 */
#include "player/PacketQueue.h"

#include <utility>

namespace marvo {

namespace {

int64_t DataSize(const TQueueEntry &entry) {
  return entry.Packet ? entry.Packet->size : 0;
}

}  // namespace

bool TPacketQueue::Put(AVPacket *packet) {
  TQueueEntry entry;
  entry.Packet = MakePacket();
  if (!entry.Packet) return false;
  // A demuxer may hand out packets that point into its own buffers; the queue must own its data.
  if (av_packet_make_refcounted(packet) < 0) {
    av_packet_unref(packet);
    return false;
  }
  av_packet_move_ref(entry.Packet.get(), packet);
  // Read before the entry is moved away. It must match what DataSize finds when the entry is
  // taken, or the byte total would drift.
  const int64_t size = entry.Packet->size;
  Append(std::move(entry), size);
  return true;
}

void TPacketQueue::PutMarker(TQueueEntryKind kind) {
  TQueueEntry entry;
  entry.Kind = kind;
  Append(std::move(entry), 0);
}

void TPacketQueue::Append(TQueueEntry entry, int64_t dataSize) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEntries.push_back(std::move(entry));
    FByteSize += dataSize + NodeSize;
  }
  FChanged.notify_one();
}

// The caller holds FLock.
TQueueGetResult TPacketQueue::TakeFirst(TQueueEntry &entry) {
  if (FAborted) return TQueueGetResult::Aborted;
  if (FEntries.empty()) return TQueueGetResult::Empty;
  entry = std::move(FEntries.front());
  FEntries.pop_front();
  // The entry now owns the packet, so its size is still there to read; a marker gives back
  // NodeSize alone.
  FByteSize -= DataSize(entry) + NodeSize;
  return TQueueGetResult::Got;
}

TQueueGetResult TPacketQueue::Get(TQueueEntry &entry) {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FAborted || !FEntries.empty(); });
  return TakeFirst(entry);
}

TQueueGetResult TPacketQueue::Get(TQueueEntry &entry, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait_for(lock, timeout, [this] { return FAborted || !FEntries.empty(); });
  return TakeFirst(entry);
}

void TPacketQueue::Abort() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FAborted = true;
  }
  FChanged.notify_all();
}

bool TPacketQueue::Aborted() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAborted;
}

void TPacketQueue::Flush() {
  // Declared outside the locked block, so the packets are freed after the lock is released and
  // nobody waits for that.
  std::deque<TQueueEntry> dropped;
  {
    std::lock_guard<std::mutex> lock(FLock);
    dropped.swap(FEntries);
    FByteSize = 0;
  }
}

int64_t TPacketQueue::ByteSize() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FByteSize;
}

int TPacketQueue::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FEntries.size());
}

}  // namespace marvo
