#include "engine/TranscodeState.h"

#include "engine/EncodeStage.h"

namespace marvo {

// Out of line: the encode stage is complete only here.
TTranscodeTables::TTranscodeTables() = default;
TTranscodeTables::~TTranscodeTables() = default;

}  // namespace marvo
