// Files whose picture does not move: songs with a cover picture (the sound keeps the time) and
// single pictures (no time at all).

#include <algorithm>
#include <chrono>

#include "player/PlayerTestSupport.h"
#include "player/PlayerTexts.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerStillPictureTest : public PlayerTest {};

bool HasColour(const TDisplayPicture &bitmap) {
  for (int y = 0; y < bitmap.Height(); y += 3)
    for (int x = 0; x < bitmap.Width(); x += 3)
      if (bitmap.Pixel(x, y) != 0) return true;
  return false;
}

TEST_F(PlayerStillPictureTest, ACoverIsShownWhileTheSoundKeepsTheTimeAndTakesTheSeeks) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  const std::string song = SongWithCover();
  ASSERT_TRUE(OpenAndWait(player, song, &display)) << player.LastErrorMessage();
  EXPECT_EQ(recorder.OpenFrameWidth, 96);
  EXPECT_EQ(recorder.OpenFrameHeight, 64);
  ASSERT_TRUE(display.WaitForFrames(1, 60s));
  EXPECT_TRUE(HasColour(display.LastFrame()->Picture));  // the cover, not the waveform's black
  ASSERT_TRUE(WaitFor([&] { return recorder.LastPosition() >= 400000; }));

  // Paused, the time holds: no report moves it, none is negative.
  player.Pause();
  Serve(300ms);
  const size_t reportsAtPause = recorder.Positions().size();
  const int64_t heldAt = recorder.LastPosition();
  Serve(1500ms);
  EXPECT_EQ(recorder.Positions().size(), reportsAtPause);

  // Resumed, it goes on from where it held, not from the wall clock.
  player.Resume();
  ASSERT_TRUE(WaitFor([&] { return recorder.LastPosition() >= heldAt + 200000; }));
  EXPECT_LT(recorder.LastPosition(), heldAt + 1200000);

  // The seek lands on the sound: the time goes on from there and the cover is shown again.
  const int framesBeforeSeek = display.FrameCount();
  player.Seek(2000000);
  ASSERT_TRUE(WaitFor([&] { return recorder.LastPosition() >= 2000000; }));
  // The end state comes from the event thread, the last position through the main thread.
  ASSERT_TRUE(WaitFor([&] { return recorder.HasState(psEnd) && recorder.LastPosition() == recorder.OpenDuration; }));
  EXPECT_GT(display.FrameCount(), framesBeforeSeek);
  EXPECT_LE(display.FrameCount(), framesBeforeSeek + 2);

  const std::vector<int64_t> positions = recorder.Positions();
  for (int64_t position : positions) EXPECT_GE(position, 0);
  for (const std::string &log : recorder.Logs()) EXPECT_EQ(log.find("error while seeking"), std::string::npos) << log;
}

TEST_F(PlayerStillPictureTest, APictureIsShownOnceWithoutAClock) {
  for (const std::string &file : {StillPng(), StillPngWrongExtension(), StillJpegWrongExtension()}) {
    SCOPED_TRACE(file);
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    ASSERT_TRUE(OpenAndWait(player, file, &display)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.OpenDuration, 0);
    EXPECT_EQ(recorder.OpenFrameWidth, 96);
    ASSERT_TRUE(display.WaitForFrames(1, 60s));
    EXPECT_TRUE(HasColour(display.LastFrame()->Picture));
    Serve(1000ms);
    EXPECT_EQ(display.FrameCount(), 1);
    EXPECT_TRUE(recorder.Positions().empty());
    EXPECT_FALSE(recorder.HasState(psEnd));
    EXPECT_TRUE(recorder.Logs().empty()) << recorder.Logs().front();
  }
}

}  // namespace
}  // namespace marvo::test
