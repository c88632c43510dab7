#pragma once

// The rules of the crop dialog, without its widgets: where the still picture is drawn in the
// preview, how margins move between preview pixels and source pixels, how the rubber-band
// rectangle follows the mouse and the four margin fields, and the time line of its track bar.

#include <cstdint>

#include "app/SourceFileRecord.h"
#include "common/FitRect.h"

namespace marvo {

// Rectangles of the dialog in pixels: left, top, width, height.
using TRectI = TFitRect;

struct TMargins {
  int Top = 0;
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
  bool operator==(const TMargins &) const = default;
};

// The picture stretched into the area keeping its shape, centred along the other direction, and
// that rectangle shrunk by one pixel on each side (the frame the rectangle tracker covers). An empty
// picture or area gives an empty rectangle.
TRectI FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// Source pixels <-> preview pixels, each to the nearest integer (ties to even). Zero sizes give
// zero margins instead of a division by zero.
TMargins PreviewMargins(const TMargins &source, int sourceWidth, int sourceHeight, int pictureWidth, int pictureHeight);
TMargins SourceMargins(const TMargins &preview, int sourceWidth, int sourceHeight, int pictureWidth, int pictureHeight);
// The crop of a row: each margin made even downward.
void StoreCrop(const TMargins &source, TlvFilesRecord &record);

// The rubber-band rectangle: where a point hits it, and how a drag from there changes its bounds.
constexpr int TrackerMinimum = 10;
constexpr int TrackerHandle = 5;
enum TTrackerHit {
  thLeft = 0,
  thRight = 1,
  thTop = 2,
  thBottom = 3,
  thTopLeft = 4,
  thTopRight = 5,
  thBottomLeft = 6,
  thBottomRight = 7,
  thMove = 8,
  thNone = 9
};
// x, y relative to the tracker; width and height its size.
TTrackerHit TrackerHitTest(int x, int y, int width, int height);
// One mouse move of a drag in `mode` by (dx, dy) since the last move; edges never cross over and
// never come closer than the minimum size.
TRectI DragTracker(const TRectI &bounds, TTrackerHit mode, int dx, int dy);

// The tracker after a drag in `mode`, kept on the picture: a moved tracker is pushed back inside
// with its size, a resized one is clipped at the picture's edges (never below the minimum size).
// The margins are what it leaves of the picture on each side.
struct TTrackerFit {
  TRectI Tracker;
  TMargins Margins;
};
TTrackerFit KeepOnPicture(const TRectI &tracker, const TRectI &picture, TTrackerHit mode);

// A margin field changed: the tracker placed from the margins. The two margins of the changed
// direction are returned as accepted: a margin that would shrink a tracker already at its minimum
// size is put back to the previous value.
enum class TMarginSide { Vertical, Horizontal };
TTrackerFit MarginsChanged(const TRectI &tracker, const TRectI &picture, const TMargins &previous,
                           const TMargins &wanted, TMarginSide side);

// The track bar of the stepping preview.
struct TCropTimeline {
  int64_t TimeStep = 10;  // microseconds per track bar unit
  int Maximum = 0;
  int TickFrequency = 1;
  int LineSize = 1;
  int PageSize = 5;
};
TCropTimeline MakeCropTimeline(int64_t durationUs, int trackWidth);

}  // namespace marvo
