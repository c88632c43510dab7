/*
 * Works out percentage, speed and time left from the times that the caller passes in. BeginTask
 * resets the figures of a task, Update brings in the newest position, and Pause and Resume gather
 * the time to leave out. The estimates are computed afresh on each query from that state.
 */
#include "app/ProgressFigures.h"

#include <algorithm>

#include "common/ShortPath.h"

namespace marvo {

namespace {

constexpr size_t LongestWholeName = 50;
constexpr size_t KeptNameStart = 44;
// Below this the speed says more about the start-up than about the conversion.
constexpr int64_t SteadyAfterMs = 1000;

}  // namespace

std::optional<int> ProgressPercent(int currentMs, int totalMs) {
  if (totalMs <= 0) return std::nullopt;
  // Widened before multiplying: at 30000000 ms, a little over eight hours, the product with 100 no
  // longer fits an int.
  const int64_t percent = static_cast<int64_t>(std::max(currentMs, 0)) * 100 / totalMs;
  return static_cast<int>(std::min<int64_t>(percent, 100));
}

std::string ShortOutputName(const std::string &path) {
  return ShortPath(path, LongestWholeName, KeptNameStart);
}

void TRunEstimate::BeginTask(int64_t nowMs, int lengthMs, int64_t laterMs) {
  FBeganMs = FNowMs = nowMs;
  FPausedMs = 0;
  // A running pause is restarted at the new task's beginning, so time paused under the previous
  // task is not taken off this one.
  if (FPausedSince >= 0) FPausedSince = nowMs;
  FCurrentMs = 0;
  FTotalMs = lengthMs;
  FLaterMs = std::max<int64_t>(laterMs, 0);
}

void TRunEstimate::Update(int64_t nowMs, int currentMs, int totalMs) {
  FNowMs = nowMs;
  FCurrentMs = std::max(currentMs, 0);
  FTotalMs = totalMs;
}

void TRunEstimate::Pause(int64_t nowMs) {
  if (FPausedSince < 0) FPausedSince = std::max(nowMs, FBeganMs);
}

void TRunEstimate::Resume(int64_t nowMs) {
  if (FPausedSince < 0) return;
  FPausedMs += std::max<int64_t>(nowMs - FPausedSince, 0);
  FPausedSince = -1;
}

std::optional<double> TRunEstimate::Speed() const {
  // An unfinished pause is counted up to the last Update, the same moment the elapsed time ends
  // at.
  const int64_t pausedNow = FPausedSince >= 0 ? std::max<int64_t>(FNowMs - FPausedSince, 0) : 0;
  const int64_t elapsed = FNowMs - FBeganMs - FPausedMs - pausedNow;
  if (elapsed < SteadyAfterMs || FCurrentMs <= 0) return std::nullopt;
  return static_cast<double>(FCurrentMs) / static_cast<double>(elapsed);
}

std::optional<int64_t> TRunEstimate::TaskLeftMs() const {
  const std::optional<double> speed = Speed();
  if (!speed || FTotalMs <= 0) return std::nullopt;
  return static_cast<int64_t>(std::max(FTotalMs - FCurrentMs, 0) / *speed);
}

std::optional<int64_t> TRunEstimate::BatchLeftMs() const {
  const std::optional<int64_t> task = TaskLeftMs();
  if (!task) return std::nullopt;
  // TaskLeftMs has a value only when Speed has one, so the dereference holds. At speed 4, 40000 ms
  // left and 80000 ms waiting give 10000 + 20000 = 30000.
  return *task + static_cast<int64_t>(static_cast<double>(FLaterMs) / *Speed());
}

}  // namespace marvo
