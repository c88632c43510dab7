/*
 * Checks that the job count is the smaller of files and cores but at least 1: {3, 8} gives 3, {0,
 * 2} gives 1.
 */
#include "app/AutoJobs.h"

#include <gtest/gtest.h>

namespace marvo {
namespace {

TEST(AutoJobs, OneFilePerCoreAndNeverMoreThanTheFiles) {
  const struct {
    int Files;
    int Cores;
    int Jobs;
  } cases[] = {
      {1, 2, 1}, {20, 2, 2}, {3, 8, 3}, {20, 8, 8}, {0, 2, 1}, {5, 0, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(AutoJobCount(c.Files, c.Cores), c.Jobs) << c.Files << " files, " << c.Cores;
  EXPECT_GE(UsableCores(), 1);
}

}  // namespace
}  // namespace marvo
