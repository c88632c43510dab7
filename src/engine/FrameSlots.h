#pragma once

// Which output frame a picture takes when the output keeps a frame rate of its own.
//
// The output's frames lie on a grid of the encoder's time base. The grid is laid through the first
// picture's own time (the output's stamps carry that offset, as far as the muxer's time base can
// hold it), so that pictures of a source at the output's rate fall on the grid's frames and not
// half-way between two of them, where stamps rounded to a millisecond would tip each picture to one
// side or the other and make a duplicate and a drop of it.
//
// A picture then takes the frame after the one before it, as long as its time lies within half a
// frame (and the jitter of rounded stamps) of that frame: only a real difference of rates or a gap
// in the source adds or leaves out frames, and picture and sound stay within half a frame of each
// other.

#include <cstdint>

namespace marvo {

class TFrameSlots {
 public:
  // Lays the grid through the first picture at `position` (its time in frames of the encoder's
  // time base). `offsetUnit`: one unit of the muxer's time base in frames; the grid's offset is a
  // whole number of those units. Returns that number (what the output's stamps are moved by).
  int64_t Anchor(double position, double offsetUnit);
  bool Anchored() const { return FAnchored; }

  // The frame for a picture at `position` (frames); `jitter`: how far stamps may lie off their
  // true time, in frames.
  int64_t Choose(double position, double jitter);
  // The frame nearest to `position` on the grid, without regard to the pictures before it.
  int64_t Nearest(double position) const;

 private:
  bool FAnchored = false;
  double FPhase = 0;  // frames by which the grid lies after the encoder time base's own frames
  bool FHasLast = false;
  int64_t FLast = 0;  // the frame the previous picture took
};

}  // namespace marvo
