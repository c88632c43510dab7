#pragma once

namespace marvo {

// What a batch does when it ends, from the two boxes of the progress window.
struct TAfterFinish {
  bool OpenFolder = false;
  bool PowerOff = false;
};

// The folder opens when the batch ended on its own and wrote at least one file, whatever became
// of the last one; the computer powers off when the batch ended on its own, as the user asked
// before walking away, even when some files failed. A cancelled batch does neither.
TAfterFinish AfterFinishActions(bool endedOnItsOwn, int convertedCount, bool openAsked, bool powerOffAsked);

}  // namespace marvo
