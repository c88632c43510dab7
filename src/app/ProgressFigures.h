#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvo {

// The percentage of a task: the converted time over the task's length, 0 to 100. None while the
// length is unknown (0 or less), when only the time can be shown.
std::optional<int> ProgressPercent(int currentMs, int totalMs);

// The output name as the progress window shows it: whole when shorter than 51 characters, else its
// first 44 characters, ".." and its extension with the dot. Characters, not bytes: a name in
// Chinese is never cut inside a character.
std::string ShortOutputName(const std::string &path);

// The speed of the running task and the time left for it and for the batch, from how much of the
// task's length is converted after how long it ran. Time spent paused does not count: a file at 4x
// paused for a minute still reads 4x. Times in milliseconds; the caller supplies the clock. The one
// place these figures are made: the window's progress and marvoconv's progress lines use it.
class TRunEstimate {
 public:
  // A task of `lengthMs` (<= 0: unknown) begins at `nowMs`; `laterMs` is the length of the tasks
  // still waiting after it (unknown ones count as nothing). A pause in force goes on.
  void BeginTask(int64_t nowMs, int lengthMs, int64_t laterMs);
  void Update(int64_t nowMs, int currentMs, int totalMs);
  // The conversion holds from `nowMs` until Resume; a second Pause or Resume changes nothing.
  void Pause(int64_t nowMs);
  void Resume(int64_t nowMs);

  // Converted media time per wall time ("2.5" = two and a half times real time); none before the
  // task has run long enough to say.
  std::optional<double> Speed() const;
  // None while the speed or the length is unknown.
  std::optional<int64_t> TaskLeftMs() const;
  std::optional<int64_t> BatchLeftMs() const;

 private:
  int64_t FBeganMs = 0;
  int64_t FNowMs = 0;
  int FCurrentMs = 0;
  int FTotalMs = 0;
  int64_t FLaterMs = 0;
  int64_t FPausedMs = 0;      // paused time of the running task, up to the last Resume
  int64_t FPausedSince = -1;  // -1 while not paused
};

}  // namespace marvo
