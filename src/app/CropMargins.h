#pragma once

// The crop dialog's margin fields in source pixels (of the picture as players show it, a portrait
// clip upright): what each field may hold, and how a field's change or a drag of the rectangle
// (which lives in preview pixels) becomes the crop.

#include "app/CropRules.h"

namespace marvo {

// The source's picture and the picture as drawn in the preview.
struct TCropScale {
  int SourceWidth = 0;
  int SourceHeight = 0;
  int PictureWidth = 0;
  int PictureHeight = 0;
};

// The least of the source that a crop leaves along each direction: what the rectangle's minimum
// size covers of it, and at least a pair of pixels.
int MinimumKeptWidth(const TCropScale &scale);
int MinimumKeptHeight(const TCropScale &scale);

// The largest value each field may take beside the others: the picture less the opposite margin
// and the minimum kept.
TMargins MarginLimits(const TMargins &margins, const TCropScale &scale);

// A field changed: negative margins become 0, and margins of the changed direction that would leave
// less than the minimum of the picture are put back to the previous ones.
TMargins SourceMarginsChanged(const TMargins &previous, const TMargins &wanted, TMarginSide side,
                              const TCropScale &scale);

// The rectangle after a drag left `preview` margins (preview pixels): the crop in source pixels,
// never leaving less than the minimum.
TMargins DraggedSourceMargins(const TMargins &preview, const TCropScale &scale);

}  // namespace marvo
