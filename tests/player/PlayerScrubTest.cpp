// Dragging a track bar: key-frame seeks while the thumb moves (paced, the newest position winning),
// an exact one when it is let go; paused, each found picture is shown all the same.

#include <chrono>
#include <cmath>

#include "player/PlayerTestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerScrubTest : public PlayerTest {
 protected:
  bool WaitForPicture(const TMemoryDisplay &display, double pts) {
    return WaitFor([&] { return std::fabs(display.LastFrame()->Pts - pts) < 0.005; });
  }
};

TEST_F(PlayerScrubTest, DraggingShowsTheNearestKeyFramesAndLettingGoTheExactPicture) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, ScrubClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(display.WaitForFrames(1, 60s));
  // The container starts a little after 0 (the sound's priming); every time is counted from there.
  const double start = display.Shown().front().Pts;
  player.Pause();
  Serve(200ms);

  // Twenty thumb moves from 2.3 s to 7.05 s; the key frames are at whole seconds.
  const int framesBefore = display.FrameCount();
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    player.Scrub(2300000 + i * 250000);
    Serve(25ms);
  }
  ASSERT_TRUE(WaitForPicture(display, start + 7.0));  // the newest position won
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  const int scrubPictures = display.FrameCount() - framesBefore;
  EXPECT_GE(scrubPictures, 2);  // pictures on the way, not only at the end
  EXPECT_LE(scrubPictures, elapsedMs / 100 + 2);
  for (const TMemoryDisplay::TShown &shown : display.Shown())
    if (shown.Pts > start + 1.5) {
      EXPECT_NEAR(shown.Pts - start, std::round(shown.Pts - start), 0.005) << "not a key frame";
    }

  // Let go: the picture at the thumb, not the key frame before it.
  player.Seek(7440000);
  // (The picture shown at 7.44 s, within one picture's step: the container's start and the
  // pictures' times differ by the sound's priming.)
  ASSERT_TRUE(WaitFor([&] { return std::fabs(display.LastFrame()->Pts - 7.44) < 0.04; }));
  EXPECT_TRUE(player.Paused());

  // Played on, it goes on from there.
  player.Resume();
  ASSERT_TRUE(WaitFor([&] { return recorder.LastPosition() >= 7600000; }));
  // Seeks enter groups of pictures in their middle; that is no damage of the file.
  EXPECT_TRUE(recorder.Statuses().empty()) << recorder.Statuses().front();
}

}  // namespace
}  // namespace marvo::test
