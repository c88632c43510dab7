#pragma once

#include <string>

#include "app/BatchStart.h"

namespace marvo {

// Whether a file a watch could not convert failed for a fault of the output side (the output folder
// gone, full or closed to us, a write that the device refused) rather than of the file itself: such a
// failure is no verdict on the file, which is tried again once the folder is usable. Answers the
// reason in words, empty when the failure is the source's. `failure` is how the task's preparation
// failed (None when the task ran and failed), `message` the failure's text.
std::string OutputSideTrouble(const std::string &outputFolder, TRowFailure failure, const std::string &message);

}  // namespace marvo
