/*
 * Paces the pictures. FrameDelay adds each picture's step to a running timer, bent towards the
 * master clock when there is sound, and returns the wait that remains; PictureLate tells when a
 * picture is too far behind that clock.
 */
#include "player/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/time.h>
}

namespace marvo {

namespace {

constexpr double SyncThresholdMin = 0.01;
constexpr double NoSyncThreshold = 10.0;
constexpr double ImplausibleStep = 2.0;
constexpr double MinimumDelay = 0.010;

}  // namespace

double FrameDelay(TFrameTiming &timing, double pts, bool hasAudio, double masterClock, double now) {
  double delay = pts - timing.LastFramePts;
  if (delay <= 0 || delay >= ImplausibleStep)
    delay = timing.LastFrameDelay;
  else
    timing.LastFrameDelay = delay;
  timing.LastFramePts = pts;

  // With a step of 0.04 s, a picture 0.05 s behind gets no delay and one 0.05 s ahead gets 0.08 s;
  // a gap of 10 s or more is left uncorrected.
  if (hasAudio) {
    const double diff = pts - masterClock;
    const double threshold = std::max(SyncThresholdMin, delay);
    if (std::fabs(diff) < NoSyncThreshold) {
      if (diff <= -threshold)
        delay = 0;
      else if (diff >= threshold)
        delay = 2 * delay;
    }
  }

  // fetch_add returns the old value, hence the second addition.
  const double frameTimer = timing.FrameTimer.fetch_add(delay) + delay;
  return std::max(frameTimer - now, MinimumDelay);
}

bool PictureLate(double pts, double masterClock, double frameDuration) {
  const double diff = pts - masterClock;
  return std::fabs(diff) < NoSyncThreshold && diff < -std::max(SyncThresholdMin, frameDuration);
}

int FrameDelayMs(double seconds) {
  // Rounds a fraction up: 0.0334 s gives 34 ms.
  return static_cast<int>(std::nearbyint(seconds * 1000 + 0.5));
}

double WallSeconds() {
  return static_cast<double>(WallMicroseconds()) / 1000000.0;
}

// A monotonic clock: a change of the system time must not make pictures wait or hurry.
int64_t WallMicroseconds() {
  return av_gettime_relative();
}

}  // namespace marvo
