// The pieces of a playback that need no file: fitting pictures into the area, the frame timing
// rule, blending bitmap subtitles and the packet queue's accounting.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "player/FrameTiming.h"
#include "player/PacketQueue.h"
#include "player/PictureFit.h"
#include "player/SubtitleBlend.h"

namespace marvo {
namespace {

// An aspect is the shape of one pixel, not of the picture, and {0, 1} stands for unknown. Expected
// lists left, top, width and height.
struct TFitCase {
  const char *Name;
  int AreaWidth, AreaHeight;
  AVRational StreamAspect, PictureAspect;
  int PictureWidth, PictureHeight;
  TPictureRect Expected;
};

// A 352 x 288 picture with 16:11 pixels is 352 / 288 * 16 / 11 = 16:9 wide, so in 640 x 480 it
// becomes 640 x 360 with bars of (480 - 360) / 2 = 60. In the odd case 300 * 321 / 240 gives
// 401.25, which ends up as an even 400.
TEST(PictureFitTest, LetterboxesIntoTheArea) {
  const TFitCase cases[] = {
      {"16:9 in 4:3: full width, equal bars above and below", 640, 480, {0, 1}, {1, 1}, 1280, 720, {0, 60, 640, 360}},
      {"4:3 in 16:9: full height, bars left and right", 640, 360, {0, 1}, {0, 1}, 320, 240, {80, 0, 480, 360}},
      {"stream aspect wins over the picture's", 640, 480, {16, 11}, {1, 1}, 352, 288, {0, 60, 640, 360}},
      {"picture aspect when the stream has none", 640, 480, {0, 1}, {16, 11}, 352, 288, {0, 60, 640, 360}},
      {"an odd fitted width is made even", 401, 300, {0, 1}, {0, 1}, 321, 240, {0, 0, 400, 300}},
      {"same shape fills the area", 320, 240, {0, 1}, {0, 1}, 320, 240, {0, 0, 320, 240}},
  };
  for (const TFitCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const float aspect = PictureAspect(c.StreamAspect, c.PictureAspect, c.PictureWidth, c.PictureHeight);
    const TPictureRect rect = FitPicture(c.AreaWidth, c.AreaHeight, aspect);
    EXPECT_EQ(rect.Left, c.Expected.Left);
    EXPECT_EQ(rect.Top, c.Expected.Top);
    EXPECT_EQ(rect.Width, c.Expected.Width);
    EXPECT_EQ(rect.Height, c.Expected.Height);
    EXPECT_EQ(rect.Width % 2, 0);
    EXPECT_EQ(rect.Height % 2, 0);
  }
}

// The difference between Pts and MasterClock decides. At 1.04 against 1.20 the picture is 0.16 s
// late and the step of 0.04 shrinks to 0; at 1.04 against 0.90 it is 0.14 s early and the step
// doubles to 0.08. Without audio the clock value has no effect.
TEST(FrameTimingTest, FollowsTheAudioClock) {
  struct TCase {
    const char *Name;
    double Pts, MasterClock;
    bool HasAudio;
    double ExpectedDelay;  // added to the frame timer
  } const cases[] = {
      {"in time: the step between pictures", 1.04, 1.04, true, 0.04},
      {"late by more than a step: at once", 1.04, 1.20, true, 0.0},
      {"early by more than a step: twice the step", 1.04, 0.90, true, 0.08},
      {"within the threshold: the step", 1.04, 1.02, true, 0.04},
      {"ten seconds or more apart: not corrected", 1.04, 20.0, true, 0.04},
      {"no audio: the step", 1.04, 99.0, false, 0.04},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // FrameDelay changes the timing it is given, so each case starts from a new one.
    TFrameTiming timing;
    timing.LastFramePts = 1.0;
    timing.FrameTimer = 100.0;
    FrameDelay(timing, c.Pts, c.HasAudio, c.MasterClock, 0.0);
    EXPECT_NEAR(timing.FrameTimer.load() - 100.0, c.ExpectedDelay, 1e-9);
  }
}

// The three calls build on one another through the same timing. The first two each add the stored
// 0.033 to the frame timer. By the last call the timer is near 10.1 while the wall clock is at 50,
// so the wait would be negative and is raised to 0.010.
TEST(FrameTimingTest, ImplausibleStepsReuseTheLastDelayAndTheResultIsAtLeastTenMs) {
  TFrameTiming timing;
  timing.LastFramePts = 5.0;
  timing.LastFrameDelay = 0.033;
  timing.FrameTimer = 10.0;
  // A jump of 3 s and a step backwards both count as the previous step.
  FrameDelay(timing, 8.0, false, 0, 0);
  EXPECT_NEAR(timing.FrameTimer.load(), 10.033, 1e-9);
  FrameDelay(timing, 7.0, false, 0, 0);
  EXPECT_NEAR(timing.FrameTimer.load(), 10.066, 1e-9);
  EXPECT_DOUBLE_EQ(timing.LastFrameDelay, 0.033);
  // Behind the wall clock: the smallest wait.
  EXPECT_DOUBLE_EQ(FrameDelay(timing, 7.04, false, 0, 50.0), 0.010);
}

// Input bytes are alpha, red, green, blue from the top down; output bytes are alpha, Y, U, V, with
// alpha carried over unchanged.
TEST(SubtitleBlendTest, PaletteIsConvertedToStudioRangeYuv) {
  EXPECT_EQ(RgbaToYuva(0xFFFFFFFF), 0xFFEB8080u);  // white: 235, 128, 128
  EXPECT_EQ(RgbaToYuva(0x80000000), 0x80108080u);  // black, half transparent: 16, 128, 128
  EXPECT_EQ(RgbaToYuva(0xFFFF0000), 0xFF515AF0u);  // red: 81, 90, 240
  EXPECT_EQ(RgbaToYuva(0xFF0000FF), 0xFF29F06Eu);  // blue: 41, 240, 110
}

// A 4:2:0 picture of one grey, 8 x 8.
struct TPicture {
  std::array<uint8_t, 64> Y;
  std::array<uint8_t, 16> U, V;
  TPicture() {
    Y.fill(100);
    U.fill(100);
    V.fill(100);
  }
  // The pointers lead into this object's arrays, so it must outlive their use. Rows are 8 bytes
  // apart for luma and 4 for chroma.
  TYuvPlanes Planes() { return {Y.data(), U.data(), V.data(), 8, 4, 4}; }
};

TEST(SubtitleBlendTest, BlendsEveryChromaSampleOnceWithTheRectanglePixelsOfItsBlock) {
  // A 3 x 3 rectangle at (1, 1): its corner blocks hold 1, 2 or 4 of its pixels.
  std::vector<uint8_t> indexes(9, 0);
  // Fully opaque with Y 200, U 40 and V 220. All indexes are 0, so each pixel of the rectangle
  // takes this entry.
  uint32_t palette[1] = {0xFF000000u | (200u << 16) | (40u << 8) | 220u};  // already YUVA
  AVSubtitleRect rect{};
  rect.x = 1;
  rect.y = 1;
  rect.w = 3;
  rect.h = 3;
  rect.nb_colors = 1;
  rect.data[0] = indexes.data();
  rect.linesize[0] = 3;
  rect.data[1] = reinterpret_cast<uint8_t *>(palette);
  TPicture picture;
  BlendSubtitle(picture.Planes(), rect, 8, 8);

  // Luma has a sample per pixel, so columns and rows 1 to 3 take the palette's Y outright. Chroma
  // samples are found at row * 4 + column: pixel 1 falls into block 0 and pixels 2 and 3 into
  // block 1, which is why the blocks hold different numbers of covered pixels.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool covered = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(picture.Y[static_cast<size_t>(y * 8 + x)], covered ? 200 : 100) << x << "," << y;
    }
  // Block (0,0) holds one pixel: a = 255 >> 2 = 63; (192 * 100 + 63 * 40) / 255.
  EXPECT_EQ(picture.U[0], (192 * 100 + 63 * 40) / 255);
  // Block (1,0) holds two: a = 510 >> 2 = 127; (128 * 200 + 127 * 80) / 510.
  EXPECT_EQ(picture.U[1], (128 * 200 + 127 * 80) / 510);
  // Block (1,1) holds four: fully covered, the palette's value.
  EXPECT_EQ(picture.U[5], 40);
  EXPECT_EQ(picture.V[5], 220);
  // Outside the rectangle nothing changes.
  EXPECT_EQ(picture.U[2], 100);
  // Block (2,2), diagonally next to the fully covered one.
  EXPECT_EQ(picture.U[10], 100);
}

TEST(SubtitleBlendTest, RectangleIsClippedIntoThePicture) {
  std::vector<uint8_t> indexes(16 * 16, 0);
  uint32_t palette[1] = {0xFF000000u | (50u << 16) | (60u << 8) | 70u};
  AVSubtitleRect rect{};
  // Merely cutting the rectangle at the picture's edges would leave columns 0 to 5 at 100. The
  // checks below expect it to be moved back inside as well, so that it starts at the left edge.
  rect.x = 6;
  rect.y = -3;
  rect.w = 16;
  rect.h = 16;
  rect.nb_colors = 1;
  rect.data[0] = indexes.data();
  rect.linesize[0] = 16;
  rect.data[1] = reinterpret_cast<uint8_t *>(palette);
  TPicture picture;
  BlendSubtitle(picture.Planes(), rect, 8, 8);
  // Wider and taller than the picture: it covers all of it.
  for (uint8_t y : picture.Y) EXPECT_EQ(y, 50);
  for (uint8_t u : picture.U) EXPECT_EQ(u, 60);
}

// The byte count is payload plus a fixed NodeSize for each entry, so even a marker without data
// adds to it. Two packets and a marker make 300 bytes and three nodes; taking the first packet
// leaves 200 and two.
TEST(PacketQueueTest, CountsBytesWithNodesAndHandsOutInOrder) {
  TPacketQueue queue;
  for (int size : {100, 200}) {
    TPacketPtr packet = MakePacket();
    ASSERT_EQ(av_new_packet(packet.get(), size), 0);
    ASSERT_TRUE(queue.Put(packet.get()));
    // Put empties the caller's packet instead of copying it.
    EXPECT_EQ(packet->size, 0);  // taken over
  }
  queue.PutMarker(TQueueEntryKind::Flush);
  EXPECT_EQ(queue.ByteSize(), 300 + 3 * TPacketQueue::NodeSize);
  TQueueEntry entry;
  ASSERT_EQ(queue.Get(entry), TQueueGetResult::Got);
  EXPECT_EQ(entry.Packet->size, 100);
  EXPECT_EQ(queue.ByteSize(), 200 + 2 * TPacketQueue::NodeSize);
  // This drops the entries still waiting, unlike the Flush marker above, which is itself an entry
  // in the queue.
  queue.Flush();
  EXPECT_EQ(queue.ByteSize(), 0);
  // The timeout matters: without one, Get on an empty queue would wait until something arrives or
  // the queue is aborted.
  EXPECT_EQ(queue.Get(entry, std::chrono::milliseconds(1)), TQueueGetResult::Empty);
}

TEST(PacketQueueTest, AbortWakesABlockedReader) {
  TPacketQueue queue;
  // Starts with a value other than the expected one, so a reader that never stored its result
  // would fail the test. It is read only after the join, which rules out a race.
  TQueueGetResult result = TQueueGetResult::Got;
  std::thread reader([&] {
    TQueueEntry entry;
    result = queue.Get(entry);
  });
  // Gives the reader time to block. If it is slower than that, it meets a queue already aborted
  // and gets the same answer, so the outcome does not hang on timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Abort();
  reader.join();
  EXPECT_EQ(result, TQueueGetResult::Aborted);
  // Abort lasts: an entry put in afterwards is not handed out.
  queue.PutMarker(TQueueEntryKind::Drain);
  TQueueEntry entry;
  EXPECT_EQ(queue.Get(entry), TQueueGetResult::Aborted);
}

}  // namespace
}  // namespace marvo
