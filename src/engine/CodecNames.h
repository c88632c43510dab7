#pragma once

// Codec lookup by name. Some encoder names of the profiles are served by another encoder of this
// library build ("libfaac" by the native "aac"); the aliases live here and nowhere else.

#include <string>

#include "engine/EngineTypes.h"

namespace marvo {

// The encoder or decoder of that name (after aliasing), or nullptr.
const AVCodec *FindCodecByName(const std::string &name, bool encoder);

}  // namespace marvo
