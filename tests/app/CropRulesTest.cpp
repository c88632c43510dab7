// The crop dialog's rules: the fitted picture, margins between preview and source pixels, the
// rubber-band rectangle and the track bar's time line.

#include <gtest/gtest.h>

#include "app/CropRules.h"

using namespace marvo;

TEST(CropRules, ThePictureIsFittedIntoThePreviewKeepingItsShape) {
  struct TCase {
    int Width, Height;
    TRectI Expected;
  };
  const TCase cases[] = {
      {1280, 720, {1, 23, 368, 207}},  // wider than the preview: bars above and below
      {640, 480, {17, 1, 336, 251}},   // narrower: bars left and right
      {176, 144, {31, 1, 308, 251}},   // smaller than the preview: stretched up
      {0, 0, {}},                      // nothing decoded
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
    EXPECT_EQ(FitPicture(c.Width, c.Height, 370, 253), c.Expected);
  }
}

TEST(CropRules, MarginsGoFromPreviewToSourcePixelsAndAreStoredEven) {
  const TRectI picture = FitPicture(176, 144, 370, 253);
  // A quarter of the drawn height at the top.
  TMargins preview{picture.Height / 4, 0, 0, 0};
  TlvFilesRecord record;
  StoreCrop(SourceMargins(preview, 176, 144, picture.Width, picture.Height), record);
  EXPECT_EQ(record.CropTop, 36);

  StoreCrop({11, 11, 11, 11}, record);
  EXPECT_EQ(record.CropTop, 10);
  EXPECT_EQ(record.CropBottom, 10);
  EXPECT_EQ(record.CropLeft, 10);
  EXPECT_EQ(record.CropRight, 10);

  // Shown again, the stored margins come back to the nearest preview pixel.
  const TMargins shown = PreviewMargins({36, 10, 20, 0}, 176, 144, picture.Width, picture.Height);
  EXPECT_EQ(shown, (TMargins{63, 17, 35, 0}));

  // Sizes that are not known give no margins rather than a division by zero.
  EXPECT_EQ(SourceMargins({5, 5, 5, 5}, 176, 144, 0, 0), TMargins{});
  EXPECT_EQ(PreviewMargins({5, 5, 5, 5}, 0, 0, 300, 200), TMargins{});
}

TEST(CropRules, TheTrackerIsHitAtItsHandlesAndInside) {
  struct TCase {
    int X, Y;
    TTrackerHit Hit;
  };
  const TCase cases[] = {
      {0, 0, thTopLeft}, {99, 79, thBottomRight}, {1, 78, thBottomLeft}, {97, 2, thTopRight}, {2, 38, thLeft},
      {96, 40, thRight}, {48, 1, thTop},          {50, 77, thBottom},    {50, 40, thMove},    {1, 20, thNone},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    EXPECT_EQ(TrackerHitTest(c.X, c.Y, 100, 80), c.Hit);
  }
}

TEST(CropRules, DraggingNeverFlipsTheTrackerAndKeepsItOnThePicture) {
  const TRectI start{50, 40, 100, 80};
  EXPECT_EQ(DragTracker(start, thRight, -500, 0), (TRectI{50, 40, TrackerMinimum, 80}));
  EXPECT_EQ(DragTracker(start, thLeft, 500, 0), (TRectI{140, 40, TrackerMinimum, 80}));
  EXPECT_EQ(DragTracker(start, thTopLeft, -10, 75), (TRectI{40, 110, 110, TrackerMinimum}));
  EXPECT_EQ(DragTracker(start, thMove, 7, -3), (TRectI{57, 37, 100, 80}));
  EXPECT_EQ(DragTracker(start, thNone, 7, -3), start);

  const TRectI picture{10, 10, 300, 200};
  // Moved past the right edge: back inside with its size.
  TTrackerFit fit = KeepOnPicture({280, 20, 100, 80}, picture, thMove);
  EXPECT_EQ(fit.Tracker, (TRectI{210, 20, 100, 80}));
  EXPECT_EQ(fit.Margins, (TMargins{10, 110, 200, 0}));
  // Resized past the top-left corner: clipped there.
  fit = KeepOnPicture({0, -5, 100, 80}, picture, thTopLeft);
  EXPECT_EQ(fit.Tracker, (TRectI{10, 10, 90, 65}));
  EXPECT_EQ(fit.Margins, (TMargins{0, 135, 0, 210}));
}

TEST(CropRules, MarginFieldsPlaceTheTrackerUntilItsMinimumSize) {
  const TRectI picture{10, 10, 300, 200};
  const TMargins previous{20, 30, 0, 0};
  TTrackerFit fit = MarginsChanged({10, 30, 300, 150}, picture, previous, {25, 30, 0, 0}, TMarginSide::Vertical);
  EXPECT_EQ(fit.Tracker, (TRectI{10, 35, 300, 145}));
  EXPECT_EQ(fit.Margins, (TMargins{25, 30, 0, 0}));
  // A margin that would leave less than the minimum is put back.
  fit = MarginsChanged({10, 30, 300, 150}, picture, previous, {170, 30, 0, 0}, TMarginSide::Vertical);
  EXPECT_EQ(fit.Margins, previous);
  EXPECT_EQ(fit.Tracker, (TRectI{10, 30, 300, 150}));
  // Negative margins count as 0.
  fit = MarginsChanged({10, 10, 300, 200}, picture, {}, {0, 0, -4, 12}, TMarginSide::Horizontal);
  EXPECT_EQ(fit.Margins, (TMargins{0, 0, 0, 12}));
  EXPECT_EQ(fit.Tracker, (TRectI{10, 10, 288, 200}));
}

TEST(CropRules, TheTimeLineFitsTheTrackBar) {
  const TCropTimeline tenMinutes = MakeCropTimeline(600LL * 1000000, 372);
  EXPECT_EQ(tenMinutes.TimeStep, 100000);
  EXPECT_EQ(tenMinutes.Maximum, 6000);
  EXPECT_EQ(tenMinutes.LineSize, 100);
  EXPECT_EQ(tenMinutes.PageSize, 500);
  EXPECT_EQ(tenMinutes.TickFrequency, 6000 / 36);
  const TCropTimeline still = MakeCropTimeline(0, 372);
  EXPECT_EQ(still.Maximum, 0);
  EXPECT_EQ(still.LineSize, 1);
  EXPECT_EQ(MakeCropTimeline(3000, 5).TickFrequency, 1);
}
