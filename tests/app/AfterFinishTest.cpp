#include <gtest/gtest.h>

#include "app/AfterFinish.h"

using namespace marvo;

namespace {

TEST(AfterFinish, FolderWhenAnythingConvertedPowerOffWhenTheBatchEndedOnItsOwn) {
  struct TCase {
    bool EndedOnItsOwn;
    int Converted;
    bool OpenAsked, PowerOffAsked;
    bool Open, PowerOff;
  };
  const TCase cases[] = {
      {true, 3, true, true, true, true},
      {true, 1, true, true, true, true},      // the last file failed, an earlier one converted
      {true, 0, true, true, false, true},     // every file failed: nothing to show, still powers off
      {false, 2, true, true, false, false},   // cancelled
      {true, 2, false, false, false, false},  // nothing asked
      {true, 2, false, true, false, true},
  };
  for (const TCase &c : cases) {
    const TAfterFinish actions = AfterFinishActions(c.EndedOnItsOwn, c.Converted, c.OpenAsked, c.PowerOffAsked);
    EXPECT_EQ(actions.OpenFolder, c.Open) << c.EndedOnItsOwn << c.Converted;
    EXPECT_EQ(actions.PowerOff, c.PowerOff) << c.EndedOnItsOwn << c.Converted;
  }
}

}  // namespace
