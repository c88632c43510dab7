#pragma once

// The plain words for a stream that its encoder or its container refused: which stream of the
// source it is, the reason as the encoder's and the container's own lists tell it, and what the
// user can choose instead.

#include <string>
#include <vector>

#include "engine/TranscodeState.h"

namespace marvo {

// An encoder that did not open for `ost`.
std::string EncoderRefusalText(const TTranscodeTables &tables, const TOutputStreamState &ost, const AVCodec *encoder);

// A container that did not write its header for output file `fileIndex`.
std::string HeaderRefusalText(const TTranscodeTables &tables, const TOutputFile &file, int fileIndex);

}  // namespace marvo
