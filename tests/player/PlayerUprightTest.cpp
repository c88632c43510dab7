// Portrait videos as phones store them (pictures lying on their side, a display matrix saying how
// to turn them) are shown upright.

#include <chrono>

#include "player/PlayerTestSupport.h"
#include "support/TestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerUprightTest : public PlayerTest {};

bool White(const TDisplayPicture &bitmap, int x, int y) {
  return (bitmap.Pixel(x, y) & 0xff) > 200;
}

TEST_F(PlayerUprightTest, PicturesAreTurnedAsTheirDisplayMatrixSays) {
  // The stored 320x180 pictures carry a white marker in their top left corner.
  struct TCase {
    int RotateTag;
    int Width, Height;  // as shown
    bool Left, Top;     // where the marker is shown
  } const cases[] = {
      {90, 180, 320, true, false},    // bottom left
      {180, 320, 180, false, false},  // bottom right
      {270, 180, 320, false, true},   // top right: a phone's portrait
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.RotateTag);
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    recorder.AnswerScreenWidth = 400;
    recorder.AnswerScreenHeight = 400;
    ASSERT_TRUE(OpenAndWait(player, PortraitClip(c.RotateTag), &display)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.OpenFrameWidth, c.Width);
    EXPECT_EQ(recorder.OpenFrameHeight, c.Height);
    ASSERT_TRUE(display.WaitForFrames(1, 60s));
    const auto frame = display.LastFrame();
    const TDisplayPicture &picture = frame->Picture;
    // Fitted into the 400x400 panel with the shown picture's shape.
    EXPECT_EQ(picture.Width() > picture.Height(), c.Width > c.Height);
    const int inset = picture.Width() / 20;
    const int left = inset, right = picture.Width() - 1 - inset;
    const int top = inset, bottom = picture.Height() - 1 - inset;
    EXPECT_TRUE(White(picture, c.Left ? left : right, c.Top ? top : bottom));
    EXPECT_FALSE(White(picture, c.Left ? right : left, c.Top ? top : bottom));
    EXPECT_FALSE(White(picture, c.Left ? left : right, c.Top ? bottom : top));
  }
}

}  // namespace
}  // namespace marvo::test
