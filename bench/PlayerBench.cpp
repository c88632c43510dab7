// Measures the preview player for bench/run-player-benchmarks.sh:
//   marvoplaybench first-picture FILE RUNS   milliseconds from Open to the first picture at the
//                                            display, one line per run
//   marvoplaybench play FILE SECONDS         plays SECONDS of FILE (timed from outside)
//   marvoplaybench sync FILE SECONDS         plays SECONDS and prints, over every shown picture,
//                                            |picture time - audio clock| in ms: median and 95th
//                                            percentile; and the wall time from Open to the end
//                                            against the content played, and the dropped pictures;
//                                            the pace between the first and last position, and
//                                            the wall time from the first position to the end
//   marvoplaybench scrub FILE MOVES          paused, drags the thumb over the file: MOVES key-frame
//                                            seeks 100 ms apart; prints how many of them brought a
//                                            new picture before the next one
// The sound goes to whatever SDL_AUDIODRIVER names (the script uses "dummy"). With
// MARVO_BENCH_PANEL=WxH the pictures are painted as the preview pane's panel paints them, in a
// thread of their own standing for the windows' thread, into an image of the panel's size in the
// format of a window's backing store; what that leaves out is the window system's flush to the
// screen.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/MainThreadDispatcher.h"
#include "gui/widgets/PlayerFramePaint.h"
#include "medialib/LibraryLoader.h"
#include "medialib/SdlBinding.h"
#include "player/FFPlayer.h"
#include "player/MemoryDisplay.h"

using namespace marvo;

namespace {

using TClock = std::chrono::steady_clock;

int Fail(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

// The preview pane's panel: keeps the newest frame and paints it in its own thread, one paint at a
// time however many frames come meanwhile, as the panel does on the windows' thread. It also keeps
// what was shown, as the in-memory display does.
class TPaintedDisplay : public TPlayerDisplay {
 public:
  TPaintedDisplay() : FPainter([this] { PaintLoop(); }) {}
  ~TPaintedDisplay() override {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FEnding = true;
    }
    FChanged.notify_all();
    FPainter.join();
  }
  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override {
    FShown.ShowFrame(frame);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FNewest = std::move(frame);
    }
    FChanged.notify_all();
  }
  int FrameCount() const { return FShown.FrameCount(); }
  std::vector<TMemoryDisplay::TShown> Shown() const { return FShown.Shown(); }
  int Painted() const { return FPainted; }

 private:
  void PaintLoop() {
    QImage panel;
    std::unique_lock<std::mutex> lock(FLock);
    while (true) {
      FChanged.wait(lock, [this] { return FEnding || FNewest; });
      if (FEnding) return;
      std::shared_ptr<const TDisplayFrame> frame = std::move(FNewest);
      lock.unlock();
      const QSize size(frame->AreaWidth, frame->AreaHeight);
      if (panel.size() != size) panel = QImage(size, QImage::Format_RGB32);
      {
        QPainter painter(&panel);
        PaintPlayerFrame(painter, frame.get(), size);
      }
      frame.reset();  // back to the player's pool, as the panel lets go of a frame it replaced
      lock.lock();
      ++FPainted;
    }
  }

  TMemoryDisplay FShown;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::shared_ptr<const TDisplayFrame> FNewest;
  bool FEnding = false;
  int FPainted = 0;
  std::thread FPainter;
};

// The preview panel the player draws into, WIDTHxHEIGHT in MARVO_BENCH_PANEL (the script gives
// ffplay a window of the same size); without it the picture is converted at its own size.
void UsePanel(TFFPlayer &player) {
  const char *panel = std::getenv("MARVO_BENCH_PANEL");
  int width = 0, height = 0;
  if (panel && std::sscanf(panel, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
    player.SetDisplaySize(width, height);
}

int FirstPicture(TPlainDispatcher &dispatcher, const std::string &file, int runs) {
  for (int run = 0; run < runs; ++run) {
    TMemoryDisplay display;
    TFFPlayer player(dispatcher);
    UsePanel(player);
    const TClock::time_point start = TClock::now();
    if (!player.Open(file, &display)) return Fail(player.LastErrorMessage());
    if (!dispatcher.RunUntil([&] { return display.FrameCount() > 0; }, 20000)) return Fail("no picture");
    const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    std::printf("%.1f\n", ms);
    player.Stop();
  }
  return 0;
}

struct TPlayed {
  double WallSeconds = 0;     // from Open until the position passed the goal or the end came
  double ContentSeconds = 0;  // the last position reported
  // From the first position reported to the last, on the wall and in the file: the pace of the
  // playing itself, without the open.
  double PaceWallSeconds = 0;
  double PaceContentSeconds = 0;
  // From the first position reported to the end, plus the content time of that first position: the
  // wall time to the end without the open, as ffplay's is taken from its first status line.
  double AfterOpenSeconds = 0;
  int Dropped = 0;
};

// Plays until the position passes `seconds` or the file ends.
bool Play(TPlainDispatcher &dispatcher, TFFPlayer &player, TPlayerDisplay &display, const std::string &file,
          double seconds, TPlayed *played = nullptr) {
  bool ended = false;
  player.OnState = [&](TFFPlayer &, TPlayState state) {
    if (state == psEnd) ended = true;  // read below after the dispatcher ran; a late look is fine
  };
  int64_t position = 0, firstPosition = -1;
  TClock::time_point firstAt, lastAt;
  player.OnPosition = [&](TFFPlayer &, int64_t pts) {
    lastAt = TClock::now();
    if (firstPosition < 0) {
      firstPosition = pts;
      firstAt = lastAt;
    }
    position = pts;
  };
  const TClock::time_point start = TClock::now();
  if (!player.Open(file, &display)) {
    Fail(player.LastErrorMessage());
    return false;
  }
  const int64_t until = static_cast<int64_t>(seconds * 1e6);
  dispatcher.RunUntil([&] { return position >= until || ended; }, static_cast<int>(seconds * 3000));
  if (played) {
    played->WallSeconds = std::chrono::duration<double>(TClock::now() - start).count();
    played->ContentSeconds = static_cast<double>(position) / 1e6;
    played->Dropped = player.DroppedPictures();
    if (firstPosition >= 0) {
      played->PaceWallSeconds = std::chrono::duration<double>(lastAt - firstAt).count();
      played->PaceContentSeconds = static_cast<double>(position - firstPosition) / 1e6;
      played->AfterOpenSeconds =
          std::chrono::duration<double>(TClock::now() - firstAt).count() + static_cast<double>(firstPosition) / 1e6;
    }
  }
  player.Stop();
  return true;
}

int Scrub(TPlainDispatcher &dispatcher, const std::string &file, int moves) {
  TMemoryDisplay display;
  TFFPlayer player(dispatcher);
  UsePanel(player);
  int64_t duration = 0;
  player.OnFileOpen = [&](TFFPlayer &, int64_t length, int, int, int &, int &) { duration = length; };
  if (!player.Open(file, &display)) return Fail(player.LastErrorMessage());
  if (!dispatcher.RunUntil([&] { return display.FrameCount() > 0; }, 20000)) return Fail("no picture");
  if (duration <= 0) return Fail("no duration");
  player.Pause();
  dispatcher.RunUntil([] { return false; }, 200);
  // A hand drags the thumb once over the file; every move is a new place.
  int shown = 0;
  for (int move = 0; move < moves; ++move) {
    const int frames = display.FrameCount();
    player.Scrub(duration * (move + 1) / (moves + 1));
    dispatcher.RunUntil([] { return false; }, 100);
    if (display.FrameCount() > frames) ++shown;
  }
  player.Stop();
  std::printf("moves %d shown %d\n", moves, shown);
  return 0;
}

int Sync(TPlainDispatcher &dispatcher, const std::string &file, double seconds) {
  TPaintedDisplay display;
  TFFPlayer player(dispatcher);
  UsePanel(player);
  TPlayed played;
  if (!Play(dispatcher, player, display, file, seconds, &played)) return 1;
  std::vector<double> differences;
  const bool dump = std::getenv("MARVO_BENCH_DUMP") != nullptr;
  for (const TMemoryDisplay::TShown &shown : display.Shown()) {
    differences.push_back(std::fabs(shown.Pts - shown.MasterClock) * 1000.0);
    if (dump) std::fprintf(stderr, "%.3f %.1f\n", shown.Pts, (shown.Pts - shown.MasterClock) * 1000.0);
  }
  if (differences.empty()) return Fail("no picture");
  std::fprintf(stderr, "painted %d\n", display.Painted());
  std::printf(
      "pictures %zu median %.1f p95 %.1f wall %.2f content %.2f dropped %d pace-wall %.2f pace-content %.2f after-open "
      "%.2f\n",
      differences.size(), Percentile(differences, 0.5), Percentile(differences, 0.95), played.WallSeconds,
      played.ContentSeconds, played.Dropped, played.PaceWallSeconds, played.PaceContentSeconds,
      played.AfterOpenSeconds);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) return Fail("usage: marvoplaybench first-picture|play|sync|scrub FILE N");
  const std::string mode = argv[1];
  const std::string file = argv[2];
  const double number = std::atof(argv[3]);
  // Painting needs the GUI library set up, not a window: the offscreen platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (!LoadLibraries(PlayerLibrarySet)) return Fail(LastLoadError());
  if (!LoadSDL("")) return Fail(SDLLastError());
  TPlainDispatcher dispatcher;
  if (mode == "first-picture") return FirstPicture(dispatcher, file, static_cast<int>(number));
  if (mode == "play") {
    TPaintedDisplay display;
    TFFPlayer player(dispatcher);
    UsePanel(player);
    return Play(dispatcher, player, display, file, number) ? 0 : 1;
  }
  if (mode == "sync") return Sync(dispatcher, file, number);
  if (mode == "scrub") return Scrub(dispatcher, file, static_cast<int>(number));
  return Fail("unknown mode " + mode);
}
