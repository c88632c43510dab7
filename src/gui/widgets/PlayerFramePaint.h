#pragma once

// How a player panel paints the newest frame the player handed it: black around the picture, the
// picture drawn as it came (the player fitted it to the panel already). Also used by the player's
// benchmark, so that it measures what the preview pane costs.

#include <QSize>

#include "player/PlayerDisplay.h"

class QPainter;

namespace marvo {

// `frame` may be null or empty (black only); `panel` is the size painted.
void PaintPlayerFrame(QPainter &painter, const TDisplayFrame *frame, QSize panel);

}  // namespace marvo
