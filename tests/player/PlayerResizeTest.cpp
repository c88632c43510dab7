// A panel resized while playing: the decoder thread converts pictures ahead for the area it knew,
// so pictures already waiting must not reach the display at the old size.

#include <chrono>
#include <mutex>
#include <vector>

#include "player/PictureFit.h"
#include "player/PlayerTestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerResizeTest : public PlayerTest {};

// Keeps where each frame went in its area.
class TPlacementDisplay : public TMemoryDisplay {
 public:
  struct TPlacement {
    int AreaWidth, AreaHeight, Left, Top, Width, Height;
  };

  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FPlacements.push_back({frame->AreaWidth, frame->AreaHeight, frame->Left, frame->Top, frame->Picture.Width(),
                             frame->Picture.Height()});
    }
    TMemoryDisplay::ShowFrame(std::move(frame));
  }
  std::vector<TPlacement> Placements() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPlacements;
  }

 private:
  mutable std::mutex FLock;
  std::vector<TPlacement> FPlacements;
};

TEST_F(PlayerResizeTest, EveryPictureAfterAResizeIsFittedIntoTheNewArea) {
  TPlacementDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  recorder.AnswerScreenWidth = 320;
  recorder.AnswerScreenHeight = 240;
  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(display.WaitForFrames(5, 60s));
  // Back and forth while playing: each time the next picture is usually converted and waiting.
  const struct { int Width, Height; } areas[] = {{160, 90}, {320, 240}, {200, 300}};
  for (const auto &area : areas) {
    const int before = display.FrameCount();
    player.SetDisplaySize(area.Width, area.Height);
    ASSERT_TRUE(display.WaitForFrames(before + 6, 60s));
  }
  player.Stop();

  // 4:3 pictures: each frame fitted into the area it is shown in, whichever that was.
  const std::vector<TPlacementDisplay::TPlacement> placements = display.Placements();
  int resized = 0;
  for (size_t i = 0; i < placements.size(); ++i) {
    const TPlacementDisplay::TPlacement &p = placements[i];
    const TPictureRect fit = FitPicture(p.AreaWidth, p.AreaHeight, 4.0f / 3.0f);
    EXPECT_EQ(p.Width, fit.Width) << "frame " << i << " in " << p.AreaWidth << "x" << p.AreaHeight;
    EXPECT_EQ(p.Height, fit.Height) << "frame " << i;
    EXPECT_EQ(p.Left, fit.Left) << "frame " << i;
    EXPECT_EQ(p.Top, fit.Top) << "frame " << i;
    if (i > 0 && p.AreaWidth != placements[i - 1].AreaWidth) ++resized;
  }
  EXPECT_EQ(resized, 3);
}

}  // namespace
}  // namespace marvo::test
