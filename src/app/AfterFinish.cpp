/*
 * Turns a batch's outcome and the user's two choices into actions; only opening the folder needs a
 * converted file.
 */
#include "app/AfterFinish.h"

namespace marvo {

TAfterFinish AfterFinishActions(bool endedOnItsOwn, int convertedCount, bool openAsked, bool powerOffAsked) {
  TAfterFinish actions;
  actions.OpenFolder = endedOnItsOwn && openAsked && convertedCount > 0;
  actions.PowerOff = endedOnItsOwn && powerOffAsked;
  return actions;
}

}  // namespace marvo
