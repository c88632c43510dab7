#pragma once

// Where the player's pictures go. The player fits and converts every picture in its own thread and
// hands over only finished frames; a display keeps the newest and paints it when it can (the
// windows' panels on the GUI thread), so the player never waits for the GUI.

#include <memory>

#include "player/DisplayPicture.h"

namespace marvo {

struct TDisplayFrame {
  TDisplayPicture Picture;  // the fitted picture, or the waveform filling the whole area
  int Left = 0;             // where the picture goes in the area; the player does not paint around it
  int Top = 0;
  int AreaWidth = 0;
  int AreaHeight = 0;
  double Pts = 0;          // the picture's time in seconds
  double MasterClock = 0;  // the playback's master clock when the picture was handed over
};

class TPlayerDisplay {
 public:
  virtual ~TPlayerDisplay() = default;
  // Called in the player's event thread; must return without waiting for another thread. The frame
  // stays valid as long as the display holds it.
  virtual void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) = 0;
};

}  // namespace marvo
