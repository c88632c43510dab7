// Measures the preview player for bench/run-player-benchmarks.sh:
//   marvoplaybench first-picture FILE RUNS   milliseconds from Open to the first picture at the
//                                            display, one line per run
//   marvoplaybench play FILE SECONDS         plays SECONDS of FILE (timed from outside)
//   marvoplaybench sync FILE SECONDS         plays SECONDS and prints, over every shown picture,
//                                            |picture time - audio clock| in ms: median and 95th
//                                            percentile
// The sound goes to whatever SDL_AUDIODRIVER names (the script uses "dummy").

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/MainThreadDispatcher.h"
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

int FirstPicture(TPlainDispatcher &dispatcher, const std::string &file, int runs) {
  for (int run = 0; run < runs; ++run) {
    TMemoryDisplay display;
    TFFPlayer player(dispatcher);
    const TClock::time_point start = TClock::now();
    if (!player.Open(file, &display)) return Fail(player.LastErrorMessage());
    if (!dispatcher.RunUntil([&] { return display.FrameCount() > 0; }, 20000)) return Fail("no picture");
    const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    std::printf("%.1f\n", ms);
    player.Stop();
  }
  return 0;
}

// Plays until the position passes `seconds` or the file ends.
bool Play(TPlainDispatcher &dispatcher, TFFPlayer &player, TPlayerDisplay &display, const std::string &file,
          double seconds) {
  bool ended = false;
  player.OnState = [&](TFFPlayer &, TPlayState state) {
    if (state == psEnd) ended = true;  // read below after the dispatcher ran; a late look is fine
  };
  int64_t position = 0;
  player.OnPosition = [&](TFFPlayer &, int64_t pts) { position = pts; };
  if (!player.Open(file, &display)) {
    Fail(player.LastErrorMessage());
    return false;
  }
  const int64_t until = static_cast<int64_t>(seconds * 1e6);
  dispatcher.RunUntil([&] { return position >= until || ended; }, static_cast<int>(seconds * 3000));
  player.Stop();
  return true;
}

int Sync(TPlainDispatcher &dispatcher, const std::string &file, double seconds) {
  TMemoryDisplay display;
  TFFPlayer player(dispatcher);
  if (!Play(dispatcher, player, display, file, seconds)) return 1;
  std::vector<double> differences;
  const bool dump = std::getenv("MARVO_BENCH_DUMP") != nullptr;
  for (const TMemoryDisplay::TShown &shown : display.Shown()) {
    differences.push_back(std::fabs(shown.Pts - shown.MasterClock) * 1000.0);
    if (dump) std::fprintf(stderr, "%.3f %.1f\n", shown.Pts, (shown.Pts - shown.MasterClock) * 1000.0);
  }
  if (differences.empty()) return Fail("no picture");
  std::printf("pictures %zu median %.1f p95 %.1f\n", differences.size(), Percentile(differences, 0.5),
              Percentile(differences, 0.95));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) return Fail("usage: marvoplaybench first-picture|play|sync FILE N");
  const std::string mode = argv[1];
  const std::string file = argv[2];
  const double number = std::atof(argv[3]);
  if (!LoadLibraries(PlayerLibrarySet)) return Fail(LastLoadError());
  if (!LoadSDL("")) return Fail(SDLLastError());
  TPlainDispatcher dispatcher;
  if (mode == "first-picture") return FirstPicture(dispatcher, file, static_cast<int>(number));
  if (mode == "play") {
    TMemoryDisplay display;
    TFFPlayer player(dispatcher);
    return Play(dispatcher, player, display, file, number) ? 0 : 1;
  }
  if (mode == "sync") return Sync(dispatcher, file, number);
  return Fail("unknown mode " + mode);
}
