/*
 * Probes media files on worker threads and hands the results to the main thread in the order asked
 * for. Read numbers each file and queues it; a worker takes it, runs Probe without the lock, puts
 * the result into Ready under its number and posts Deliver, which goes on only while the next
 * number is there. Queue, Ready and the counters are shared under FState->Lock. The state is held
 * by shared_ptr, so a Deliver that runs after the reader is gone finds Alive false and does
 * nothing.
 */
#include "app/DurationReader.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "probe/AVProbe.h"

namespace marvo {

TDurationReader::TDurationReader(TMainThreadDispatcher &dispatcher, int workers, int giveUpMs)
    : FDispatcher(dispatcher) {
  // Both are set before the first thread starts and not changed afterwards, which is why the
  // workers can read them without the lock.
  FState->Dispatcher = &dispatcher;
  FState->GiveUpMs = giveUpMs;
  for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) FWorkers.emplace_back([state = FState] { WorkerLoop(state); });
}

TDurationReader::~TDurationReader() {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Stopping = true;
    // A worker inside Probe neither holds the lock nor waits on Wake; this flag reaches it through
    // giveUp, so that the joins below need not wait for its full deadline.
    FState->StopAsked = true;
    FState->Alive = false;
    FState->Queue.clear();
  }
  FState->Wake.notify_all();
  for (std::thread &worker : FWorkers) worker.join();
}

TDurationReader::TCancelFlag TDurationReader::Read(const std::vector<std::string> &files, TResultEvent onResult,
                                                   TDoneEvent onDone) {
  auto batch = std::make_shared<TBatch>(
      TBatch{std::move(onResult), std::move(onDone), std::make_shared<std::atomic<bool>>(false)});
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (files.empty()) {
      // Nothing to probe: its end still waits for the requests before it.
      TJob end{FState->NextSequence++, std::string(), batch, true, true};
      const uint64_t sequence = end.Sequence;
      FState->Ready.emplace(sequence, std::make_pair(std::move(end), TDurationResult()));
    }
    for (size_t i = 0; i < files.size(); ++i)
      FState->Queue.push_back({FState->NextSequence++, files[i], batch, i + 1 == files.size(), false});
  }
  // No worker will touch an empty request, so Read posts the delivery itself. If earlier files are
  // still being probed, that call stops at the gap and a later one passes on to this end.
  if (files.empty())
    FDispatcher.Post([state = FState] { Deliver(state); });
  else
    FState->Wake.notify_all();
  return batch->Cancelled;
}

int TDurationReader::Pending() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return static_cast<int>(FState->NextSequence - FState->NextDelivery);
}

TDurationResult TDurationReader::Probe(const std::string &path, const std::function<bool()> &giveUp) {
  TDurationResult result;
  result.Path = path;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A missing path goes on to the probe, whose own message then says why it failed. The status
  // follows symbolic links, so a link to a regular file passes.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    result.Error = "not a regular file";
    return result;
  }
  try {
    TAVProbe probe;
    probe.SetGiveUp(giveUp);
    if (!probe.LoadFile(path)) {
      result.Error = probe.LastError();
    } else if (probe.AudioStreamCount() <= 0 && probe.VideoStreamCount() <= 0) {
      result.Error = "no audio or video stream";
    } else {
      result.Ok = true;
      result.DurationUs = probe.GetFormatInfo().Duration;
    }
  } catch (const std::exception &error) {
    result.Error = error.what();
  }
  // The probe's texts end with a line break meant for its log.
  while (!result.Error.empty() && (result.Error.back() == '\n' || result.Error.back() == '\r')) result.Error.pop_back();
  return result;
}

void TDurationReader::WorkerLoop(const std::shared_ptr<TState> &state) {
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(state->Lock);
      state->Wake.wait(lock, [&] { return state->Stopping || !state->Queue.empty(); });
      if (state->Stopping) return;
      job = std::move(state->Queue.front());
      state->Queue.pop_front();
    }
    // A cancelled request's files are passed over unopened; their places in the order stay.
    // The reader's end and a cancel end a probe under way too, not only the files still waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(state->GiveUpMs);
    const TCancelFlag cancelled = job.Batch->Cancelled;
    const auto giveUp = [&state, &cancelled, deadline] {
      return state->StopAsked.load() || cancelled->load() || std::chrono::steady_clock::now() >= deadline;
    };
    TDurationResult result =
        cancelled->load() ? TDurationResult{job.Path, false, -1, "cancelled"} : Probe(job.Path, giveUp);
    {
      std::lock_guard<std::mutex> lock(state->Lock);
      if (state->Stopping) return;
      const uint64_t sequence = job.Sequence;
      state->Ready.emplace(sequence, std::make_pair(std::move(job), std::move(result)));
    }
    // The dispatcher outlives the reader (the reader joins its workers first), so posting is safe.
    state->Dispatcher->Post([state] { Deliver(state); });
  }
}

void TDurationReader::Deliver(const std::shared_ptr<TState> &state) {
  for (;;) {
    std::pair<TJob, TDurationResult> item;
    {
      std::lock_guard<std::mutex> lock(state->Lock);
      if (!state->Alive) return;
      // With 1 and 2 ready while 0 is still being probed, this finds nothing and returns; once 0
      // arrives, one call hands over 0, 1 and 2.
      auto ready = state->Ready.find(state->NextDelivery);
      if (ready == state->Ready.end()) return;
      item = std::move(ready->second);
      state->Ready.erase(ready);
      ++state->NextDelivery;
    }
    // The handlers run without the lock: they may ask for more files.
    try {
      const TBatch &batch = *item.first.Batch;
      if (!item.first.EndOnly && batch.OnResult && !batch.Cancelled->load()) batch.OnResult(item.second);
      if (item.first.LastOfBatch && item.first.Batch->OnDone) item.first.Batch->OnDone();
    } catch (...) {
      // NextDelivery has already moved past this item, so the fresh call goes on with the next one
      // and does not repeat the one that threw.
      std::lock_guard<std::mutex> lock(state->Lock);
      if (state->Alive) state->Dispatcher->Post([state] { Deliver(state); });
      throw;
    }
    // A handler may have destroyed the reader.
    std::lock_guard<std::mutex> lock(state->Lock);
    if (!state->Alive) return;
  }
}

}  // namespace marvo
