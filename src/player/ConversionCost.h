#pragma once

// What the drop rule expects the conversion of the next picture for the display to take. A picture
// that would be late once converted is dropped before its conversion, so an estimate that is too
// low shows late pictures, and one that is too high drops pictures that would have been in time.
//
// Threads: the video pipeline's decoder thread's alone.

namespace marvo {

class TConversionCost {
 public:
  // One conversion took `seconds` of wall time.
  void Note(double seconds);
  // Seconds the next conversion is expected to take (0 before the first).
  double Expected() const { return FExpected; }

 private:
  double FExpected = 0;
};

}  // namespace marvo
