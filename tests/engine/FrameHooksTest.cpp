// Frame hooks and the engine preview through whole conversions: the custom hook drawing on the
// bitmap, frame-hook plug-ins gated by time ranges or the before-hook, deinterlacing, the preview
// bitmap event with its interval and the preview window.

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "PathTestSupport.h"

using namespace marvo;
using namespace marvo::test;

namespace {

// 160x120, 10 fps, 1 s of horizontal stripes one row high: black on even rows, white on odd rows.
std::string StripesMkv() {
  return Fixture("fh_stripes.mkv",
                 "-f lavfi -i color=c=white:s=160x120:r=10:d=1,drawgrid=w=iw:h=2:t=1:c=black "
                 "-c:v ffv1 -pix_fmt yuv420p");
}

// The same stripes in a packed RGB format, which the deinterlacer does not take.
std::string StripesRgbMkv() {
  return Fixture("fh_stripes_rgb.mkv",
                 "-f lavfi -i color=c=white:s=160x120:r=10:d=1,drawgrid=w=iw:h=2:t=1:c=black "
                 "-c:v ffv1 -pix_fmt bgr0");
}

int DrawPluginCount() {
  void *module = dlopen(TEST_HOOK_DRAW, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return 0;  // not loaded yet: nothing drawn
  auto count = reinterpret_cast<int (*)()>(dlsym(module, "DrawHookProcessedCount"));
  dlclose(module);
  return count ? count() : -1;
}

// A white 20x20 square at (10, 10) of the bitmap.
void DrawSquare(TBitmap &bitmap) {
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) bitmap.SetPixel(x, y, 255, 255, 255);
}

struct TPreviewerLog {
  std::atomic<int> Made{0};
  std::atomic<int> Shown{0};
  std::atomic<int> Destroyed{0};
  int ShowLimit = 1000;  // ShowFrame answers false from this call on (the user closed the window)
  int Width = 0;
  int64_t FirstPts = -1;
};

class TFakePreviewer : public TPreviewer {
 public:
  explicit TFakePreviewer(TPreviewerLog &log) : FLog(log) {}
  ~TFakePreviewer() override { ++FLog.Destroyed; }
  bool ShowFrame(const TBitmap &bitmap, int, int64_t pts) override {
    const int call = ++FLog.Shown;
    FLog.Width = bitmap.Width();
    if (call == 1) FLog.FirstPts = pts;
    return call < FLog.ShowLimit;
  }

 private:
  TPreviewerLog &FLog;
};

class FrameHooksTest : public TranscodeTest {
 protected:
  void TearDown() override {
    SetPreviewerFactory({});
    TranscodeTest::TearDown();
  }
  void InstallFakePreviewer(TPreviewerLog &log) {
    SetPreviewerFactory([&log]() -> std::unique_ptr<TPreviewer> {
      ++log.Made;
      return std::make_unique<TFakePreviewer>(log);
    });
  }
  // Converts the quadrants losslessly; the square drawn by a hook is white at (20, 20) where the
  // picture is red.
  std::string ConvertQuadrants(const TOptionList &options = {}) {
    Input(QuadrantsMkv());
    TOptionList all = {{"an", "1"}, {"vcodec", "ffv1"}};
    all.insert(all.end(), options.begin(), options.end());
    const std::string output = Output("hooked.mkv", all);
    EXPECT_EQ(Run(), "");
    return output;
  }
  static bool SquareAt(const std::string &output, double seconds) {
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> bgr = DecodeFrameBgr(output, seconds, width, height);
    EXPECT_TRUE(ColourNear(bgr, width, {60, 50, Red}));  // outside the square the picture is kept
    return ColourNear(bgr, width, {20, 20, White});
  }
};

}  // namespace

TEST_F(FrameHooksTest, CustomHookDrawsOnTheBitmapUntilItStops) {
  enum TBehaviour { bhDraw, bhDrawThenStop, bhNoUpdate, bhRaise };
  struct TCase {
    const char *Name;
    TBehaviour Behaviour;
    bool SquareFirst;
    bool SquareLater;
    int Calls;
  };
  const TCase cases[] = {
      {"draws on every picture", bhDraw, true, true, 10},
      // Stopping on the first picture still writes that picture back.
      {"stops after the first picture", bhDrawThenStop, true, false, 1},
      {"asks for no update", bhNoUpdate, false, false, 10},
      {"raises", bhRaise, false, false, 10},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    int calls = 0;
    std::vector<int> frameNumbers;
    std::vector<int64_t> times;
    Engine->OnCustomHookProc = [&](TCustomFFmpeg *, TBitmap &bitmap, int frameNumber, int64_t pts, bool &update,
                                   bool &stopHook) {
      ++calls;
      frameNumbers.push_back(frameNumber);
      times.push_back(pts);
      ASSERT_EQ(bitmap.Width(), 160);
      ASSERT_EQ(bitmap.Height(), 120);
      EXPECT_TRUE(update);
      EXPECT_FALSE(stopHook);
      // The bitmap holds the decoded picture.
      EXPECT_GT((bitmap.Pixel(20, 20) >> 16) & 255, 200u);
      DrawSquare(bitmap);
      if (c.Behaviour == bhDrawThenStop) stopHook = true;
      if (c.Behaviour == bhNoUpdate) update = false;
      if (c.Behaviour == bhRaise) throw std::runtime_error("boom");
    };
    const std::string output = ConvertQuadrants();
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(SquareAt(output, 0.0), c.SquareFirst);
    EXPECT_EQ(SquareAt(output, 0.5), c.SquareLater);
    EXPECT_EQ(VideoFrameCount(output), 10);
    ASSERT_FALSE(frameNumbers.empty());
    EXPECT_EQ(frameNumbers.front(), 1);
    EXPECT_EQ(times.front(), 0);
    if (c.Calls == 10) {
      EXPECT_EQ(frameNumbers.back(), 10);
      EXPECT_EQ(times.back(), 900000);
    }
    EXPECT_EQ(EngineLogCount("Error occurs OnCustomHook: boom"), c.Behaviour == bhRaise ? 10 : 0);
    EXPECT_EQ(static_cast<bool>(Engine->OnCustomHookProc), c.Behaviour != bhDrawThenStop);
  }
}

TEST_F(FrameHooksTest, PluginDrawsOnlyInsideTheHookTimeRanges) {
  // Ranges [0.2 s, 0.4 s] and [0.6 s, 0.6 s]: after the last range the plug-ins are off for good.
  const int before = DrawPluginCount();
  Input(QuadrantsMkv());
  Apply({{"vhook", TEST_HOOK_DRAW}});
  ASSERT_TRUE(Engine->UsingHooks);
  Engine->HookRanges = {{200000, 400000}, {600000, 600000}};
  const std::string output = Output("ranged.mkv", {{"an", "1"}, {"vcodec", "ffv1"}});
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(DrawPluginCount() - before, 4);
  EXPECT_FALSE(SquareAt(output, 0.1));
  EXPECT_TRUE(SquareAt(output, 0.3));
  EXPECT_FALSE(SquareAt(output, 0.5));
  EXPECT_TRUE(SquareAt(output, 0.6));
  EXPECT_FALSE(SquareAt(output, 0.8));
  EXPECT_EQ(Engine->HookAction, haStop);
  EXPECT_FALSE(Engine->UsingHooks);
}

TEST_F(FrameHooksTest, BeforeHookDecidesForEachPictureAndItsAnswerStays) {
  enum TBehaviour { bhIgnoreFirstOnly, bhStopAtHalf, bhRaise };
  struct TCase {
    const char *Name;
    TBehaviour Behaviour;
    int Drawn;
    int Calls;
  };
  const TCase cases[] = {
      // The answer of one picture is the default of the next.
      {"ignores the first picture and then says nothing", bhIgnoreFirstOnly, 0, 10},
      {"stops at 0.5 s", bhStopAtHalf, 5, 6},
      {"raises", bhRaise, 0, 1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    int calls = 0;
    Engine->OnBeforeHookProc = [&](TCustomFFmpeg *, int64_t pts, THookAction &action) {
      ++calls;
      if (c.Behaviour == bhIgnoreFirstOnly && calls == 1) {
        EXPECT_EQ(action, haContinue);
        action = haIgnore;
      }
      if (c.Behaviour == bhStopAtHalf && pts >= 500000) action = haStop;
      if (c.Behaviour == bhRaise) throw std::runtime_error("no");
    };
    const int before = DrawPluginCount();
    Input(QuadrantsMkv());
    Apply({{"vhook", TEST_HOOK_DRAW}});
    const std::string output = Output("gated.mkv", {{"an", "1"}, {"vcodec", "ffv1"}});
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(DrawPluginCount() - before, c.Drawn);
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(SquareAt(output, 0.2), c.Drawn > 0);
    EXPECT_FALSE(SquareAt(output, 0.7));
    EXPECT_EQ(EngineLogCount("Error occurs OnBeforeHook: no"), c.Behaviour == bhRaise ? 1 : 0);
  }
}

TEST_F(FrameHooksTest, DeinterlacingBlendsTheFieldsOfPlanarPictures) {
  struct TCase {
    std::function<std::string()> Source;
    bool Blended;
  };
  for (const TCase &c : {TCase{StripesMkv, true}, TCase{StripesRgbMkv, false}}) {
    SCOPED_TRACE(c.Blended);
    Restart();
    Input(c.Source());
    const std::string output = Output("deinterlaced.mkv", {{"an", "1"}, {"deinterlace", "1"}, {"vcodec", "ffv1"}});
    ASSERT_EQ(Run(), "");
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> bgr = DecodeFrameBgr(output, 0.5, width, height);
    ASSERT_EQ(width, 160);
    const uint32_t grey = 0x7F7F7F;
    EXPECT_EQ(ColourNear(bgr, width, {40, 60, c.Blended ? grey : Black}), true);
    EXPECT_EQ(ColourNear(bgr, width, {40, 61, c.Blended ? grey : White}), true);
    EXPECT_EQ(EngineLogCount("Deinterlacing failed."), c.Blended ? 0 : 10);
  }
}

TEST_F(FrameHooksTest, PreviewBitmapIsThrottledByTheInterval) {
  struct TCase {
    int64_t Interval;
    int Events;
  };
  for (const TCase &c : {TCase{0, 10}, TCase{3600000000LL, 1}}) {
    SCOPED_TRACE(c.Interval);
    Restart();
    TPreviewerLog windows;
    InstallFakePreviewer(windows);
    std::vector<int> frameNumbers;
    std::vector<int64_t> times;
    int width = 0;
    Engine->OnPreviewBitmapProc = [&](TCustomFFmpeg *, TBitmap &bitmap, int frameNumber, int64_t pts) {
      frameNumbers.push_back(frameNumber);
      times.push_back(pts);
      width = bitmap.Width();
    };
    // Both kinds asked: only the bitmap event is fed.
    Engine->SetPreviewFlags(3);
    Engine->PreviewInterval = c.Interval;
    ConvertQuadrants({{"s", "80x60"}});
    ASSERT_EQ(static_cast<int>(frameNumbers.size()), c.Events);
    EXPECT_EQ(frameNumbers.front(), 1);
    EXPECT_EQ(times.front(), 0);
    if (c.Events == 10) {
      EXPECT_EQ(times.back(), 900000);
    }
    EXPECT_EQ(width, 80);
    EXPECT_EQ(windows.Made, 0);
    EXPECT_EQ(Engine->PreviewFlags, 3);
  }
}

TEST_F(FrameHooksTest, PreviewWindowShowsFramesUntilTheUserClosesIt) {
  TPreviewerLog windows;
  windows.ShowLimit = 4;
  InstallFakePreviewer(windows);
  Engine->SetPreviewFlags(1);
  Engine->PreviewInterval = 0;
  ConvertQuadrants();
  // The fourth frame found the window closed: the window bit is cleared and the window let go, and
  // no window appears again in the run.
  EXPECT_EQ(windows.Made, 1);
  EXPECT_EQ(windows.Shown, 4);
  EXPECT_EQ(windows.Destroyed, 1);
  EXPECT_EQ(windows.Width, 160);
  EXPECT_EQ(windows.FirstPts, 0);
  EXPECT_EQ(Engine->PreviewFlags, 0);
}

TEST_F(FrameHooksTest, PreviewWindowGoesWhenItsBitIsCleared) {
  TPreviewerLog windows;
  InstallFakePreviewer(windows);
  Engine->SetPreviewFlags(1);
  Engine->PreviewInterval = 0;
  ConvertQuadrants();
  EXPECT_EQ(windows.Made, 1);
  EXPECT_EQ(windows.Shown, 10);
  // Releasing the files at the end of the run let the window go.
  EXPECT_EQ(windows.Destroyed, 1);
  EXPECT_EQ(Engine->PreviewFlags, 1);

  // Clearing the bit lets a window go at once; setting the other bit keeps it.
  auto window = std::make_shared<TFakePreviewer>(windows);
  Engine->PreviewState.Previewer = window;
  window.reset();
  Engine->SetPreviewFlags(3);
  EXPECT_EQ(windows.Destroyed, 1);
  Engine->SetPreviewFlags(2);
  EXPECT_EQ(windows.Destroyed, 2);
  EXPECT_EQ(Engine->PreviewState.Previewer, nullptr);
}

TEST_F(FrameHooksTest, WithoutAWindowFactoryThePreviewBitIsDropped) {
  Engine->SetPreviewFlags(1);
  const std::string output = ConvertQuadrants();
  EXPECT_EQ(Engine->PreviewFlags, 0);
  EXPECT_EQ(VideoFrameCount(output), 10);
}

// A hook wanted for some pictures only hands the filters its own buffer for those and the decoder's
// for the others; the deinterlacer reads each picture's neighbours with the picture's own row
// length, so the pictures must enter the graph in one layout. The output is then the same as
// without the hook, which asked for no change.
TEST_F(FrameHooksTest, AHookOnSomePicturesLeavesTheDeinterlacedPicturesAsTheyAre) {
  const auto convert = [&](bool hooked, const char *name) {
    Restart();
    int pictures = 0;
    if (hooked) {
      Engine->OnCustomHookProc = [](TCustomFFmpeg *, TBitmap &, int, int64_t, bool &update, bool &) { update = false; };
      Engine->OnCustomHookWantedProc = [&pictures](TCustomFFmpeg *) { return ++pictures % 3 == 0; };
    }
    // MPEG-4 pictures as a phone or camera of the last decade wrote them: the decoder's rows are
    // longer than those of a picture made to the same size.
    Input(
        test::Fixture("hook_deint_mpeg4.mp4", "-f lavfi -i testsrc2=size=176x144:rate=25:duration=2 -c:v mpeg4 -bf 2"));
    const std::string output = Output(name, {{"an", "1"}, {"vcodec", "ffv1"}, {"deint", "all"}});
    EXPECT_EQ(Run(), "");
    return output;
  };
  const std::string plain = convert(false, "plain.mkv");
  const std::string hooked = convert(true, "hooked.mkv");
  for (const double seconds : {0.2, 0.6, 1.0, 1.4}) {
    SCOPED_TRACE(seconds);
    int width = 0, height = 0, hookedWidth = 0, hookedHeight = 0;
    const std::vector<unsigned char> expected = DecodeFrameBgr(plain, seconds, width, height);
    const std::vector<unsigned char> got = DecodeFrameBgr(hooked, seconds, hookedWidth, hookedHeight);
    ASSERT_EQ(hookedWidth, width);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected);
  }
}
