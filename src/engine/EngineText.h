#pragma once

// Text helpers of the engine; the texts it shares with the probe are in medialib/MediaTexts.h.

#include <cstdint>
#include <string>

#include "medialib/MediaTexts.h"

namespace marvo {

// Head := the part of Text before the first Separator (all of Text when there is none); with
// removeFromText, Text keeps only the part after it (nothing when there is none).
void SplitFirst(std::string &text, const std::string &separator, bool removeFromText, std::string &head);

}  // namespace marvo
