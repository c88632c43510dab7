// The output frames pictures take: pictures at the output's rate, with stamps rounded to the
// millisecond wherever the first one lies, take one frame each; a change of rate repeats or leaves
// out frames only as the rates require, and every picture stays within half a frame (and the
// stamps' jitter) of its time.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/FrameSlots.h"

using namespace marvo;

namespace {

// Frames of `outputRate` taken by pictures of `sourceRate` starting at `start` seconds, their
// stamps rounded to the millisecond; the muxer's time base is a millisecond too.
std::vector<int64_t> Slots(double sourceRate, double outputRate, double start, int pictures, TFrameSlots &slots,
                           std::vector<double> *positions = nullptr) {
  const double frame = 1 / outputRate;
  std::vector<int64_t> taken;
  for (int i = 0; i < pictures; ++i) {
    const double stamp = std::round((start + i / sourceRate) * 1000) / 1000;
    const double position = stamp / frame;
    if (i == 0) slots.Anchor(position, 0.001 / frame);
    taken.push_back(slots.Choose(position, 0.002 / frame));
    if (positions) positions->push_back(position);
  }
  return taken;
}

TEST(FrameSlots, PicturesAtTheOutputsRateTakeOneFrameEachWhereverTheyStart) {
  for (const double rate : {24000.0 / 1001, 25.0, 30000.0 / 1001, 60000.0 / 1001}) {
    for (double start = 0; start < 1.5 / rate; start += 0.0005) {
      SCOPED_TRACE(testing::Message() << rate << " fps from " << start);
      TFrameSlots slots;
      const std::vector<int64_t> taken = Slots(rate, rate, start, 600, slots);
      for (size_t i = 1; i < taken.size(); ++i) ASSERT_EQ(taken[i], taken[i - 1] + 1) << "picture " << i;
    }
  }
}

TEST(FrameSlots, ARateChangeRepeatsOrLeavesOutOnlyWhatTheRatesRequire) {
  struct TCase {
    double Source;
    double Output;
    int64_t WidestStep;  // between the frames of two pictures in a row
  };
  const TCase cases[] = {{25, 30000.0 / 1001, 2},
                         {30000.0 / 1001, 25, 1},
                         {60000.0 / 1001, 30000.0 / 1001, 1},
                         {24000.0 / 1001, 25, 2},
                         {25, 24000.0 / 1001, 1}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Source << " -> " << c.Output);
    TFrameSlots slots;
    std::vector<double> positions;
    const int pictures = 1200;
    const std::vector<int64_t> taken = Slots(c.Source, c.Output, 0.0213, pictures, slots, &positions);
    int repeated = 0, leftOut = 0;
    for (size_t i = 1; i < taken.size(); ++i) {
      const int64_t step = taken[i] - taken[i - 1];
      ASSERT_GE(step, 0);
      ASSERT_LE(step, c.WidestStep);
      repeated += step > 1 ? static_cast<int>(step - 1) : 0;
      leftOut += step == 0 ? 1 : 0;
    }
    // The frames the pictures span: as many as the rates give.
    const double expected = (pictures - 1) * c.Output / c.Source;
    EXPECT_NEAR(static_cast<double>(taken.back() - taken.front()), expected, 1.0);
    // Never both: a repeat and a drop of the same drift would flip on the stamps' jitter.
    EXPECT_TRUE(repeated == 0 || leftOut == 0) << repeated << " repeated, " << leftOut << " left out";
    // Each picture within half a frame and the jitter of its time (the grid lies through the first).
    const double phase = positions.front() - static_cast<double>(taken.front());
    for (size_t i = 0; i < taken.size(); ++i)
      ASSERT_LE(std::fabs(positions[i] - phase - static_cast<double>(taken[i])), 0.5 + 0.002 * c.Output + 1e-9)
          << "picture " << i;
  }
}

}  // namespace
