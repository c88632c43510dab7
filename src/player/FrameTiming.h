#pragma once

// When the next picture is due. Sound is the master: a picture that is late against it is shown at
// once, one that is early waits twice its step; the sound itself is never stretched or cut.

#include <atomic>
#include <cstdint>

namespace marvo {

struct TFrameTiming {
  // Wall-clock seconds at which the last shown picture was due. Pausing moves it on (from another
  // thread), hence atomic.
  std::atomic<double> FrameTimer{0};
  double LastFramePts = 0;
  double LastFrameDelay = 0.04;
};

// Seconds to wait before the picture after the one with time `pts` is shown (at least 10 ms).
// `masterClock` is read only when `hasAudio`; `now` is the wall clock in seconds.
double FrameDelay(TFrameTiming &timing, double pts, bool hasAudio, double masterClock, double now);

// A picture whose time has already passed on the master clock by more than one picture's step:
// showing it would only hold the next ones back, so it is dropped before it is converted.
bool PictureLate(double pts, double masterClock, double frameDuration);
// A run of drops ends after this many, so that a machine too slow for the file still shows some
// pictures.
inline constexpr int MaxDropsInRow = 8;

// The same in whole milliseconds for the timer.
int FrameDelayMs(double seconds);

// Wall clock in seconds and microseconds, as the clocks use it.
double WallSeconds();
int64_t WallMicroseconds();

}  // namespace marvo
