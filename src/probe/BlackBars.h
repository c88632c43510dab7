#pragma once

// The black bars of one decoded picture: a film made for a wider screen is stored with black rows
// above and below it (letterbox), a 4:3 programme in a 16:9 frame with black columns at its sides
// (pillarbox). Only the brightness of the pixels counts, so a bar is found in any pixel format
// whose brightness can be read: YUV and grey pictures by their luma (black being 16 in the usual
// limited range, 0 in full range), RGB pictures by their brightest component.

#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

namespace marvo {

// Rows (top, bottom) and columns (left, right) of bars, in pixels of the picture as given.
struct TBlackBars {
  int Top = 0;
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
  bool operator==(const TBlackBars &) const = default;
};

// A pixel counts as black up to this far above the black level, in steps of an 8-bit picture: the
// encoder leaves a little noise in a bar, above all beside the picture's edge.
constexpr int BlackBarLimit = 24;
// A row or column of a bar may hold a few stray brighter pixels (noise, a speck of dust): up to one
// in this many.
constexpr int BlackBarStrayShare = 128;

// The bars of `picture`: the rows from each edge up to the first that is not black, and the
// columns likewise, looked at beside the rows of picture between the bars. A picture whose columns
// all look black beside its picture rows (a thin bright line on black) gives no columns. None for a
// picture that is black all over (a fade to black tells nothing about the bars) and for a format
// whose brightness cannot be read (paletted, packed bits, floating point, hardware frames).
std::optional<TBlackBars> FindBlackBars(const AVFrame &picture);

// Per edge the narrower of two pictures' bars: whatever shows in any picture is never cut.
TBlackBars NarrowerBars(const TBlackBars &a, const TBlackBars &b);

}  // namespace marvo
