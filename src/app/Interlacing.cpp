#include "app/Interlacing.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace marvo {

std::string DeinterlaceLine(const TSourceStream &picture) {
  switch (picture.FieldOrder) {
    case AV_FIELD_PROGRESSIVE:
      return {};
    case AV_FIELD_UNKNOWN:
      // Many files do not say: the pictures whose fields show combs are deinterlaced.
      return "deint=detect";
    default:
      return "deint=all";
  }
}

}  // namespace marvo
