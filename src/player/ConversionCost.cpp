#include "player/ConversionCost.h"

namespace marvo {

namespace {

// A slower converter (a larger panel, the machine busy elsewhere) is followed within a few pictures,
// so that the pictures it would make late are dropped before they cost a conversion; a faster one
// is trusted more slowly, so that one quick picture among slow ones does not let late ones through.
constexpr double RisingWeight = 0.3;
constexpr double FallingWeight = 0.1;

}  // namespace

void TConversionCost::Note(double seconds) {
  if (seconds < 0) seconds = 0;
  if (FExpected <= 0) {
    FExpected = seconds;
    return;
  }
  FExpected += (seconds - FExpected) * (seconds > FExpected ? RisingWeight : FallingWeight);
}

}  // namespace marvo
