/*
 * Computes the crop rectangle's geometry without keeping state between calls. A hit test turns a
 * point into a drag mode, DragTracker applies the movement in that mode, and KeepOnPicture then
 * brings the rectangle back onto the picture and derives the margins from it. MarginsChanged goes
 * the other way, from margins to rectangle. Margins are scaled between preview and source pixels
 * by one shared helper and are made even only when stored in the record.
 */
#include "app/CropRules.h"

#include "common/FitRect.h"

#include <algorithm>
#include <cmath>

namespace marvo {

namespace {

// The nearest integer, halves to the even neighbour.
int Nearest(double value) {
  // Relies on the default rounding mode of the floating-point environment: 2.5 gives 2 and 3.5
  // gives 4.
  return static_cast<int>(std::nearbyint(value));
}

// The product is formed in double, so a large margin times a large size cannot overflow an int.
int Scale(int value, int to, int from) {
  return from > 0 ? Nearest(static_cast<double>(value) * to / from) : 0;
}

// The far edges are exclusive: a handle starting at 0 covers 0 to 4, and 5 is already outside.
bool Within(int x, int y, int left, int top) {
  return x >= left && x < left + TrackerHandle && y >= top && y < top + TrackerHandle;
}

// A tracker edge lying outside the picture counts as margin 0, never as a negative one.
TMargins MarginsOf(const TRectI &tracker, const TRectI &picture) {
  TMargins m;
  m.Top = std::max(0, tracker.Top - picture.Top);
  m.Bottom = std::max(0, picture.Bottom() - tracker.Bottom());
  m.Left = std::max(0, tracker.Left - picture.Left);
  m.Right = std::max(0, picture.Right() - tracker.Right());
  return m;
}

// One direction of KeepOnPicture: start and size along it.
void KeepAlong(int &start, int &size, int pictureStart, int pictureSize, bool moved) {
  const int pictureEnd = pictureStart + pictureSize;
  if (moved) {
    // The size is capped first; otherwise the upper bound of the clamp could fall below its lower
    // bound, which std::clamp does not allow.
    size = std::min(size, pictureSize);
    start = std::clamp(start, pictureStart, pictureEnd - size);
    return;
  }
  int end = std::min(start + size, pictureEnd);
  start = std::max(start, pictureStart);
  if (end - start < TrackerMinimum) {
    // Clipping left less than the minimum: grow back inside the picture.
    end = std::min(start + TrackerMinimum, pictureEnd);
    // With a picture from 0 to 100, a start of 95 and a size of 30 are clipped to 95..100; the end
    // cannot grow, so the start moves back to 90. A picture smaller than the minimum is covered
    // whole, and the size then stays below the minimum.
    start = std::max(pictureStart, end - TrackerMinimum);
  }
  size = end - start;
}

}  // namespace

TRectI FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  const TFitRect drawn = FitRect(pictureWidth, pictureHeight, areaWidth, areaHeight);
  if (drawn.Width <= 0 || drawn.Height <= 0) return {};
  return {drawn.Left + 1, drawn.Top + 1, drawn.Width - 2, drawn.Height - 2};
}

TMargins PreviewMargins(const TMargins &source, int sourceWidth, int sourceHeight, int pictureWidth,
                        int pictureHeight) {
  return {Scale(source.Top, pictureHeight, sourceHeight), Scale(source.Bottom, pictureHeight, sourceHeight),
          Scale(source.Left, pictureWidth, sourceWidth), Scale(source.Right, pictureWidth, sourceWidth)};
}

// Going to the preview and back can change a margin: 10 rows of a 1080 high source shown 270 high
// become 2.5, rounded to 2, and return as 8.
TMargins SourceMargins(const TMargins &preview, int sourceWidth, int sourceHeight, int pictureWidth,
                       int pictureHeight) {
  return {Scale(preview.Top, sourceHeight, pictureHeight), Scale(preview.Bottom, sourceHeight, pictureHeight),
          Scale(preview.Left, sourceWidth, pictureWidth), Scale(preview.Right, sourceWidth, pictureWidth)};
}

// An odd margin loses one pixel, 7 / 2 * 2 = 6, and a negative one becomes 0.
void StoreCrop(const TMargins &source, TlvFilesRecord &record) {
  // Chroma planes are half as tall and wide: the engine crops whole pairs of rows and columns.
  record.CropTop = std::max(0, source.Top) / 2 * 2;
  record.CropBottom = std::max(0, source.Bottom) / 2 * 2;
  record.CropLeft = std::max(0, source.Left) / 2 * 2;
  record.CropRight = std::max(0, source.Right) / 2 * 2;
}

// Corners are tested before the side handles, so they win where handles overlap on a small
// tracker. At 10 by 10 the four corners cover everything and no side handle can be hit.
TTrackerHit TrackerHitTest(int x, int y, int width, int height) {
  const int right = width - TrackerHandle;
  const int bottom = height - TrackerHandle;
  const int middleX = (width + 1) / 2 - 3;
  const int middleY = (height + 1) / 2 - 3;
  if (Within(x, y, 0, 0)) return thTopLeft;
  if (Within(x, y, right, bottom)) return thBottomRight;
  if (Within(x, y, 0, bottom)) return thBottomLeft;
  if (Within(x, y, right, 0)) return thTopRight;
  if (Within(x, y, 0, middleY)) return thLeft;
  if (Within(x, y, right, middleY)) return thRight;
  if (Within(x, y, middleX, 0)) return thTop;
  if (Within(x, y, middleX, bottom)) return thBottom;
  // The outer two pixels between the handles belong to nothing; the rest of the inside moves the
  // tracker.
  if (x >= 2 && x < width - 2 && y >= 2 && y < height - 2) return thMove;
  return thNone;
}

// Knows nothing of the picture, so the result may lie partly outside it until KeepOnPicture has
// run. A corner mode sets one horizontal and one vertical flag, and both directions are then
// applied.
TRectI DragTracker(const TRectI &bounds, TTrackerHit mode, int dx, int dy) {
  TRectI r = bounds;
  const bool left = mode == thLeft || mode == thTopLeft || mode == thBottomLeft;
  const bool right = mode == thRight || mode == thTopRight || mode == thBottomRight;
  const bool top = mode == thTop || mode == thTopLeft || mode == thTopRight;
  const bool bottom = mode == thBottom || mode == thBottomLeft || mode == thBottomRight;
  if (mode == thMove) {
    r.Left += dx;
    r.Top += dy;
    return r;
  }
  // An edge stops at the minimum size instead of crossing the opposite one.
  if (left) {
    // Start and width change by the same shift, which keeps the right edge still. At width 30 a dx
    // of 25 is cut to 20, leaving 10; a negative dx is not limited and widens the tracker.
    const int shift = std::min(dx, r.Width - TrackerMinimum);
    r.Left += shift;
    r.Width -= shift;
  }
  if (right) r.Width = std::max(TrackerMinimum, r.Width + dx);
  if (top) {
    const int shift = std::min(dy, r.Height - TrackerMinimum);
    r.Top += shift;
    r.Height -= shift;
  }
  if (bottom) r.Height = std::max(TrackerMinimum, r.Height + dy);
  return r;
}

TTrackerFit KeepOnPicture(const TRectI &tracker, const TRectI &picture, TTrackerHit mode) {
  TTrackerFit fit{tracker, {}};
  const bool moved = mode == thMove;
  KeepAlong(fit.Tracker.Left, fit.Tracker.Width, picture.Left, picture.Width, moved);
  KeepAlong(fit.Tracker.Top, fit.Tracker.Height, picture.Top, picture.Height, moved);
  fit.Margins = MarginsOf(fit.Tracker, picture);
  return fit;
}

TTrackerFit MarginsChanged(const TRectI &tracker, const TRectI &picture, const TMargins &previous,
                           const TMargins &wanted, TMarginSide side) {
  TMargins accepted = previous;
  const bool vertical = side == TMarginSide::Vertical;
  int first = std::max(0, vertical ? wanted.Top : wanted.Left);
  int second = std::max(0, vertical ? wanted.Bottom : wanted.Right);
  const int extent = vertical ? picture.Height : picture.Width;
  // The margins cannot grow further than the tracker's minimum size allows.
  if (extent - first - second < TrackerMinimum) {
    // Both margins go back together. In an extent of 100 with 40 and 40 before, wanting 40 and 55
    // would leave 5, so 40 and 40 return. The previous pair is not checked again, so it must be
    // one that fitted.
    first = vertical ? previous.Top : previous.Left;
    second = vertical ? previous.Bottom : previous.Right;
  }
  TTrackerFit fit{tracker, {}};
  if (vertical) {
    accepted.Top = first;
    accepted.Bottom = second;
    fit.Tracker.Top = picture.Top + first;
    fit.Tracker.Height = picture.Height - first - second;
  } else {
    accepted.Left = first;
    accepted.Right = second;
    fit.Tracker.Left = picture.Left + first;
    fit.Tracker.Width = picture.Width - first - second;
  }
  fit.Margins = accepted;
  return fit;
}

TCropTimeline MakeCropTimeline(int64_t durationUs, int trackWidth) {
  TCropTimeline line;
  const int64_t duration = std::max<int64_t>(0, durationUs);
  while (duration / line.TimeStep > 32767) line.TimeStep *= 10;
  // The step grows tenfold until the range is at most 32767. For 90 minutes, 5,400,000,000
  // microseconds, it reaches 1,000,000 and the maximum is 5400, which gives a line size of 100 and
  // a page size of 500.
  line.Maximum = static_cast<int>(duration / line.TimeStep);
  const int tickCount = (trackWidth - 12) / 10;
  // A track narrower than 22 pixels has a tick count of 0 or less and must not be divided by. The
  // lower limit of 1 serves clips with fewer units than ticks.
  line.TickFrequency = tickCount > 0 ? std::max(1, line.Maximum / tickCount) : 1;
  line.LineSize = line.Maximum > 10000 ? 1000 : line.Maximum > 1000 ? 100 : line.Maximum > 100 ? 10 : 1;
  line.PageSize = 5 * line.LineSize;
  return line;
}

}  // namespace marvo
