/*
 * Holds recent 16-bit samples in a locked ring and draws them as one band of vertical bars per
 * channel. Append overwrites the oldest samples; Copy takes samples and write index under the same
 * lock, so DrawWaveform can work on that snapshot without locking. Unless paused, drawing picks a
 * start behind the write index and refines it with TriggerPoint.
 */
#include "player/Waveform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace marvo {

namespace {

// C++ remainders keep the dividend's sign, so -3 comes out as -3 and becomes 131069.
int Wrap(int64_t index) {
  const int64_t m = index % TWaveformRing::Size;
  return static_cast<int>(m < 0 ? m + TWaveformRing::Size : m);
}

// A trigger point keeps a steady tone from wandering across the area: among the last 1000 samples
// before `start`, the steepest falling zero crossing.
int TriggerPoint(const TWaveformRing::TView &ring, int start, int channels) {
  const auto at = [&](int64_t i) { return static_cast<int>(ring.Samples[static_cast<size_t>(Wrap(i))]); };
  int best = start;
  int bestScore = 0;
  bool found = false;
  for (int i = 0; i < 1000; i += channels) {
    const int64_t candidate = static_cast<int64_t>(start) - i;
    const int a = at(candidate + 4 * channels);
    const int b = at(candidate + 5 * channels);
    if (!((a < 0 && b >= 0) || (a >= 0 && b < 0))) continue;
    // The nine-frame span is centred on the crossing: falling from 3000 to -3000 scores 6000. A
    // rising one scores negative and wins only when no falling one turns up; without a crossing,
    // `start` stays.
    const int score = at(candidate) - at(candidate + 9 * channels);
    if (!found || score > bestScore) {
      found = true;
      bestScore = score;
      best = Wrap(candidate);
    }
  }
  return best;
}

// Fills a vertical run in column `x`, clipped to the bitmap.
void FillRow(TDisplayPicture &bitmap, int x, int from, int count) {
  for (int y = std::max(from, 0); y < std::min(from + count, bitmap.Height()); ++y)
    bitmap.SetPixel(x, y, 0xFF, 0xFF, 0xFF);
}

}  // namespace

void TWaveformRing::Append(const int16_t *samples, int count) {
  std::lock_guard<std::mutex> lock(FLock);
  while (count > 0) {
    // Stops at the array's end: at index 131000, 200 samples go in as 72, then 128 from index 0.
    const int run = std::min(count, Size - FWriteIndex);
    std::memcpy(FSamples.data() + FWriteIndex, samples, static_cast<size_t>(run) * sizeof(int16_t));
    samples += run;
    count -= run;
    FWriteIndex = (FWriteIndex + run) % Size;
  }
}

void TWaveformRing::Copy(TView &view) const {
  std::lock_guard<std::mutex> lock(FLock);
  view.Samples = FSamples;
  view.WriteIndex = FWriteIndex;
}

void DrawWaveform(TDisplayPicture &bitmap, const TWaveformRing::TView &ring, const TWaveformClock &clock,
                  int &lastStart) {
  const int channels = std::max(clock.Channels, 1);
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (!clock.Paused) {
    int64_t delay = clock.BufferedBytes / (2 * channels);
    if (clock.SinceLastCallbackUs >= 0) delay += clock.SinceLastCallbackUs * clock.SampleRate / 1000000;
    delay = std::max<int64_t>(delay - width / 2, width);
    const int start = Wrap(ring.WriteIndex - delay * channels);
    lastStart = TriggerPoint(ring, start, channels);
  }
  bitmap.Fill(0, 0, 0);
  const int band = height / channels;
  for (int ch = 0; ch < channels; ++ch) {
    const int centre = ch * band + band / 2;
    for (int x = 0; x < width; ++x) {
      const int v = ring.Samples[static_cast<size_t>(Wrap(static_cast<int64_t>(lastStart) + ch + x * channels))];
      // At most 45% of the band either way: with a band of 200, a sample of 16384 gives (16384 *
      // 90) >> 15 = 45 rows, drawn downwards.
      const int bar = (v * (band * 9 / 20)) >> 15;
      if (bar >= 0)
        FillRow(bitmap, x, centre, bar);
      else
        FillRow(bitmap, x, centre - std::abs(bar), std::abs(bar));
    }
    if (ch > 0 && ch * band < height)
      std::fill_n(bitmap.Row(ch * band), width, TDisplayPicture::Word(0xFF, 0xFF, 0xFF));
  }
}

}  // namespace marvo
