// Text subtitles drawn by libass over the picture: in the file (SRT, ASS) and in a file of their
// own beside the video. A black video shows whether the letters are there: any bright pixel is one.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "player/PlayerTestSupport.h"
#include "support/TestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

// The one line, shown from 1 s to 2 s of a 3 s clip.
const char *const SubtitleLines =
    "1\n"
    "00:00:01,000 --> 00:00:02,000\n"
    "MARVO SUBTITLE\n\n";
constexpr double LineStart = 1.0;
constexpr double LineEnd = 2.0;
// Pictures this close to either end may show the line or not (a picture spans 40 ms).
constexpr double Margin = 0.1;

std::string BlackClip() {
  return Fixture("player_black.mp4",
                 "-f lavfi -i color=c=black:size=320x240:rate=25:duration=3 -f lavfi -i "
                 "sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:v libx264 -preset medium -threads 2 "
                 "-pix_fmt yuv420p -c:a aac -b:a 128k -shortest");
}

void WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string SubtitleSource() {
  return FixtureText("player_subtitle_lines.srt", SubtitleLines);
}

// The black clip with the line as a stream of the given codec ("srt", "ass").
std::string BlackClipWithSubtitles(const std::string &codec) {
  return Fixture("player_black_" + codec + ".mkv", "-i " + ShellQuote(BlackClip()) + " -i " +
                                                       ShellQuote(SubtitleSource()) +
                                                       " -map 0 -map 1 -c:v copy -c:a copy -c:s " + codec);
}

// Records, for every frame shown, its time and how many of its pixels are bright.
class TBrightnessDisplay : public TPlayerDisplay {
 public:
  struct TSeen {
    double Pts;
    int Bright;
  };

  void ShowFrame(std::shared_ptr<const TDisplayFrame> frame) override {
    const TDisplayPicture &picture = frame->Picture;
    int bright = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const uint32_t pixel = picture.Pixel(x, y);
        if ((pixel & 0xFF) > 160 && ((pixel >> 8) & 0xFF) > 160 && (pixel >> 16) > 160) ++bright;
      }
    }
    std::lock_guard<std::mutex> lock(FLock);
    FSeen.push_back({frame->Pts, bright});
  }

  std::vector<TSeen> Seen() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSeen;
  }

 private:
  mutable std::mutex FLock;
  std::vector<TSeen> FSeen;
};

class PlayerTextSubtitleTest : public PlayerTest {
 protected:
  void SetUp() override {
    // libass finds its letters through fontconfig; without any font it draws nothing.
    std::string font;
    RunCommand("fc-match -f '%{file}' sans-serif 2>/dev/null", &font);
    if (font.empty() || !std::filesystem::exists(font))
      FAIL() << "no font for the subtitles: install a font package (fonts-dejavu-core, see scripts/install-deps.sh)";
  }

  // Plays `file` to its end and checks the line shows from its start to its end and never else.
  void ExpectLineShownOnTime(const std::string &file) {
    TBrightnessDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    ASSERT_TRUE(OpenAndWait(player, file, &display)) << player.LastErrorMessage();
    ASSERT_TRUE(WaitFor([&] { return recorder.HasState(psEnd); }, 60s));
    int inside = 0, outside = 0;
    for (const TBrightnessDisplay::TSeen &seen : display.Seen()) {
      if (seen.Pts > LineStart + Margin && seen.Pts < LineEnd - Margin) {
        ++inside;
        EXPECT_GT(seen.Bright, 100) << "no subtitle on the picture at " << seen.Pts << " s";
      } else if (seen.Pts < LineStart - Margin || seen.Pts > LineEnd + Margin) {
        ++outside;
        EXPECT_EQ(seen.Bright, 0) << "a subtitle on the picture at " << seen.Pts << " s";
      }
    }
    EXPECT_GE(inside, 10);
    EXPECT_GE(outside, 20);
    for (const std::string &log : recorder.Logs()) EXPECT_EQ(log.find("subtitle"), std::string::npos) << log;
  }
};

TEST_F(PlayerTextSubtitleTest, LinesOfTheFilesOwnStreamShowAtTheirTimes) {
  for (const std::string codec : {"srt", "ass"}) {
    SCOPED_TRACE(codec);
    ExpectLineShownOnTime(BlackClipWithSubtitles(codec));
  }
}

TEST_F(PlayerTextSubtitleTest, ASubtitleFileBesideTheVideoShowsAtItsTimes) {
  TTempDir folder;
  const std::string video = folder.File("holiday.mp4");
  std::filesystem::copy_file(BlackClip(), video);
  WriteText(folder.File("holiday.srt"), SubtitleLines);
  ExpectLineShownOnTime(video);
}

}  // namespace
}  // namespace marvo::test
