// Pictures that come too late for the sound are dropped, so that a slow display (or a slow
// decoder) keeps the picture with the sound instead of playing in slow motion.

#include <algorithm>
#include <chrono>
#include <thread>

#include "player/PlayerTestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerLatePictureTest : public PlayerTest {};

// Takes far longer per picture than the clip's 30 pictures a second allow.
class TSlowDisplay : public TMemoryDisplay {
 public:
  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override {
    std::this_thread::sleep_for(120ms);
    TMemoryDisplay::ShowFrame(std::move(frame));
  }
};

TEST_F(PlayerLatePictureTest, ASlowDisplayDropsLatePicturesAndKeepsUpWithTheSound) {
  TSlowDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, Hevc10Clip(), &display)) << player.LastErrorMessage();
  EXPECT_EQ(recorder.OpenFrameWidth, 640);
  ASSERT_TRUE(WaitFor([&] { return recorder.HasState(psEnd); }));
  const int dropped = player.DroppedPictures();
  const std::vector<TMemoryDisplay::TShown> shown = display.Shown();
  player.Stop();

  EXPECT_GT(dropped, 0);
  ASSERT_GE(shown.size(), 2u);
  // Without drops every picture would follow its predecessor by one step (1/30 s); with them the
  // shown pictures skip the late ones.
  double largestGap = 0;
  for (size_t i = 1; i < shown.size(); ++i) largestGap = std::max(largestGap, shown[i].Pts - shown[i - 1].Pts);
  EXPECT_GT(largestGap, 1.5 / 30);
  // At most one picture per display call: never more than the clip holds.
  EXPECT_LT(shown.size(), 60u);
  for (const std::string &log : recorder.Logs()) EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
}

}  // namespace
}  // namespace marvo::test
