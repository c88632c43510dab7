/*
 * Turns margin field edits and rectangle drags into crop margins in source pixels. MinimumKept
 * sets how much of each direction must remain, and the field limits, edits and drags all measure
 * against it. An edit that goes too far is undone, while a drag is trimmed to fit.
 */
#include "app/CropMargins.h"

#include <algorithm>

namespace marvo {

namespace {

int MinimumKept(int source, int picture) {
  if (source <= 0) return 0;
  // Rounds up: 10 preview pixels of a picture 300 wide over a source 1000 wide keep 34, not 33.
  // Without a drawn picture the whole source is kept, which leaves no room for a crop.
  const int covered = picture > 0 ? (TrackerMinimum * source + picture - 1) / picture : source;
  // std::clamp needs a lower bound no greater than the upper, which a plain 2 would break for a
  // source of 1 pixel.
  return std::clamp(covered, std::min(2, source), source);
}

// Keeps `first` + `second` within `room` (what rounding from preview pixels may pass), taking what
// is too much off the second.
void Limit(int &first, int &second, int room) {
  first = std::clamp(first, 0, std::max(0, room));
  second = std::clamp(second, 0, std::max(0, room - first));
}

}  // namespace

int MinimumKeptWidth(const TCropScale &scale) {
  return MinimumKept(scale.SourceWidth, scale.PictureWidth);
}

int MinimumKeptHeight(const TCropScale &scale) {
  return MinimumKept(scale.SourceHeight, scale.PictureHeight);
}

TMargins MarginLimits(const TMargins &margins, const TCropScale &scale) {
  const int width = std::max(0, scale.SourceWidth - MinimumKeptWidth(scale));
  const int height = std::max(0, scale.SourceHeight - MinimumKeptHeight(scale));
  return {std::max(0, height - margins.Bottom), std::max(0, height - margins.Top), std::max(0, width - margins.Right),
          std::max(0, width - margins.Left)};
}

TMargins SourceMarginsChanged(const TMargins &previous, const TMargins &wanted, TMarginSide side,
                              const TCropScale &scale) {
  TMargins accepted = previous;
  if (side == TMarginSide::Vertical) {
    accepted.Top = std::max(0, wanted.Top);
    accepted.Bottom = std::max(0, wanted.Bottom);
    // Only the sum is tested, so both margins go back together.
    if (accepted.Top + accepted.Bottom > scale.SourceHeight - MinimumKeptHeight(scale)) {
      accepted.Top = previous.Top;
      accepted.Bottom = previous.Bottom;
    }
  } else {
    accepted.Left = std::max(0, wanted.Left);
    accepted.Right = std::max(0, wanted.Right);
    if (accepted.Left + accepted.Right > scale.SourceWidth - MinimumKeptWidth(scale)) {
      accepted.Left = previous.Left;
      accepted.Right = previous.Right;
    }
  }
  return accepted;
}

TMargins DraggedSourceMargins(const TMargins &preview, const TCropScale &scale) {
  TMargins source =
      SourceMargins(preview, scale.SourceWidth, scale.SourceHeight, scale.PictureWidth, scale.PictureHeight);
  // Top and left take precedence: with room for 100, margins of 70 and 50 become 70 and 30.
  Limit(source.Top, source.Bottom, scale.SourceHeight - MinimumKeptHeight(scale));
  Limit(source.Left, source.Right, scale.SourceWidth - MinimumKeptWidth(scale));
  return source;
}

}  // namespace marvo
