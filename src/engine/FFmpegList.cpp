/*
 * Keeps the tasks in order under one mutex and lets a task's run end before its parts are freed.
 * The list owns its tasks; the raw pointers it hands out stay valid only until Delete or Clear
 * frees the task. Both take tasks out of the list under the lock and destroy them after releasing
 * it.
 */
#include "common/Format.h"
#include "engine/FFmpegTask.h"

namespace marvo {

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
  // The run's thread uses this object as a whole; it has to be gone before any part is freed.
  WaitForRunEnd();
  // Once this body ends, a virtual ReleaseFiles call no longer reaches the override below, so the
  // probe is detached here.
  Probe.Close();
}

void TFFmpeg::ReleaseFiles() {
  Probe.Close();
  TCustomFFmpeg::ReleaseFiles();
}

void TFFmpeg::ApplyExtOptions(const std::string &text, bool secondPass) {
  marvo::ApplyExtOptions(*this, text, secondPass);
}

TFFmpegList::~TFFmpegList() {
  Clear();
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
  std::lock_guard<std::mutex> lock(FLock);
  const int index = static_cast<int>(FItems.size());
  // Set before the task becomes visible in the list, so a lookup by thread never reads -1 from a
  // listed task.
  task->Index = index;
  FItems.push_back(std::move(task));
  return index;
}

TFFmpeg *TFFmpegList::Items(int index) const {
  std::lock_guard<std::mutex> lock(FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size()))
    throw EListError(Format("List index out of bounds (%d)", index));
  return FItems[static_cast<size_t>(index)].get();
}

int TFFmpegList::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FItems.size());
}

void TFFmpegList::Delete(int index) {
  std::unique_ptr<TFFmpeg> removed;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (index < 0 || index >= static_cast<int>(FItems.size()))
      throw EListError(Format("List index out of bounds (%d)", index));
    removed = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    // Deleting index 1 of four tasks moves those at 2 and 3 to 1 and 2.
    for (size_t i = static_cast<size_t>(index); i < FItems.size(); ++i) FItems[i]->Index = static_cast<int>(i);
  }
  removed.reset();
}

void TFFmpegList::Clear() {
  std::vector<std::unique_ptr<TFFmpeg>> removed;
  {
    std::lock_guard<std::mutex> lock(FLock);
    removed.swap(FItems);
  }
  // In order, as the tasks were added.
  for (std::unique_ptr<TFFmpeg> &task : removed) task.reset();
}

// Tasks that have not started hold 0, so asking for thread 0 finds the first of those.
TFFmpeg *TFFmpegList::FindByThreadID(TThreadId thread) const {
  std::lock_guard<std::mutex> lock(FLock);
  for (const std::unique_ptr<TFFmpeg> &task : FItems)
    if (task->ThreadID == thread) return task.get();
  return nullptr;
}

int TFFmpegList::IndexOfThread(TThreadId thread) const {
  std::lock_guard<std::mutex> lock(FLock);
  for (const std::unique_ptr<TFFmpeg> &task : FItems)
    if (task->ThreadID == thread) return task->Index;
  return -1;
}

}  // namespace marvo
