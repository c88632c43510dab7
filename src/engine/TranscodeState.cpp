#include "engine/TranscodeState.h"

#include "engine/DecodeStage.h"
#include "engine/EncodeStage.h"

namespace marvo {

// Out of line: the stages are complete only here.
TTranscodeTables::TTranscodeTables() = default;
TTranscodeTables::~TTranscodeTables() = default;

}  // namespace marvo
