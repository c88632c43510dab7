#pragma once

// The crop that takes a source's black bars off: pictures sampled through the whole file, each
// one's bars found, and per edge the narrowest of them kept, so that a scene that is bright where
// another is dark is never cut. Black pictures (a fade to black, the dark before the titles) tell
// nothing and are left out. The margins are source pixels of the picture as players show it (a
// portrait clip upright), even, as the crop dialog's fields and a row's crop hold them.

#include <atomic>
#include <string>
#include <vector>

#include "app/CropRules.h"
#include "probe/BlackBars.h"

namespace marvo {

// Pictures looked at, spread evenly over the file.
constexpr int AutoCropSamples = 15;

struct TAutoCrop {
  bool Ok = false;         // the file's pictures were looked at; Margins holds what was found
  bool Cancelled = false;  // given up on request
  std::string Error;       // why not Ok and not cancelled, in the media libraries' words
  TMargins Margins;        // all 0: no bars
  int Width = 0;           // the picture as players show it
  int Height = 0;
  int Samples = 0;  // pictures with something to see among those looked at
};

// The crop of the bars found in `samples` (pictures of one size with something to see): per edge
// the narrowest bar, made even downward so that the encoder gets even sizes and no row of picture
// is lost. No samples: no crop.
TMargins AutoCropOfBars(const std::vector<TBlackBars> &samples);

// Looks at the pictures of `file` and finds its crop. Only a regular file is opened (a named pipe
// could keep the open waiting for ever). `cancel`, when given and set, gives the search up (also
// while a read of the file waits). Runs in the calling thread; the media libraries must be loaded.
TAutoCrop FindAutoCrop(const std::string &file, const std::atomic<bool> *cancel = nullptr);

}  // namespace marvo
