#pragma once

// The scaler filter for one picture on its way to the display. The player's own filter (bicubic)
// shows where a picture is enlarged or kept near its size; shrunk a lot, as a phone's 1080p or 4K
// clip is in the preview pane, the area filter looks the same there and costs a third as much, and
// the display converts every picture of a 60 fps clip.

namespace marvo {

// The shrink (stored size over shown size, in both directions) from which the area filter is used.
inline constexpr double AreaFilterFromShrink = 1.5;

// `preferred`: the player's scaler flags. The picture is `fromWidth` x `fromHeight` as stored
// (turned upright already) and shown at `toWidth` x `toHeight`.
int DisplayScalerFlags(int fromWidth, int fromHeight, int toWidth, int toHeight, int preferred);

}  // namespace marvo
