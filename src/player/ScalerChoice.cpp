#include "player/ScalerChoice.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace marvo {

int DisplayScalerFlags(int fromWidth, int fromHeight, int toWidth, int toHeight, int preferred) {
  if (toWidth <= 0 || toHeight <= 0) return preferred;
  // Both directions must shrink: a picture stretched one way (a non-square pixel) keeps the
  // sharper filter where it is enlarged.
  const bool shrunkALot = fromWidth >= AreaFilterFromShrink * toWidth && fromHeight >= AreaFilterFromShrink * toHeight;
  return shrunkALot ? SWS_AREA : preferred;
}

}  // namespace marvo
