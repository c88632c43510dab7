// Files with a damaged or misnamed part: the player tells the user why through its status event,
// once, and plays what it can.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/Format.h"
#include "player/PlayerTestSupport.h"
#include "player/PlayerTexts.h"
#include "support/TestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;
using namespace player;

class PlayerBadInputTest : public PlayerTest {};

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A phone clip whose HEVC packets have bytes knocked out here and there, so many that the decoder
// refuses some of them whatever its thread count. (The noise filter's choice of bytes is the same on
// every run; the clip's bytes are too, its encoder's threads being fixed.)
std::string DamagedHevc(const TTempDir &) {
  return Fixture("player_hevc_damaged.mkv",
                 "-i " + ShellQuote(Hevc10Clip()) + " -map 0 -c copy -bsf:v noise=amount=50");
}

// The same clip with a byte in 400 changed: the decoder refuses no packet and marks no picture, it
// conceals the damaged slices ("The cu_qp_delta 34 is outside the valid range") and only says so in
// its log.
std::string ConcealedHevcDamage(const TTempDir &) {
  return Fixture("player_hevc_concealed.mkv",
                 "-i " + ShellQuote(Hevc10Clip()) + " -map 0 -c copy -bsf:v noise=amount=400");
}

// An H.264 clip with a byte in a thousand changed: the decoder refuses no packet but conceals the
// damaged slices, and its pictures come out blocky, marked as decoded with errors.
std::string ConcealedH264Damage(const TTempDir &) {
  return Fixture("player_h264_concealed.mkv",
                 "-i " + ShellQuote(Clip169()) + " -map 0 -c copy -bsf:v noise=amount=1000");
}

// The song keeps its cover's place in the tag, but the picture's bytes after its start are gone.
std::string SongWithDamagedCover(const TTempDir &folder) {
  std::string data = ReadAll(SongWithCover());
  const size_t start = data.find("\xFF\xD8\xFF");
  const size_t end = data.find("\xFF\xD9", start);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  if (start != std::string::npos && end != std::string::npos)
    for (size_t i = start + 2; i < end; ++i) data[i] = 0;
  const std::string path = folder.File("song.mp3");
  WriteAll(path, data);
  return path;
}

// A video whose "subtitle file" beside it is a picture.
std::string VideoWithBinarySubtitleFile(const TTempDir &folder) {
  const std::string path = folder.File("film.mp4");
  std::filesystem::copy_file(Clip169(), path);
  std::filesystem::copy_file(StillPng(), folder.File("film.srt"));
  return path;
}

std::string PngNamedDat(const TTempDir &) {
  return StillPngWrongExtension();
}

enum class TRest { PlaysToTheEnd, ShowsOnePicture };

struct TCase {
  const char *Name;
  std::function<std::string(const TTempDir &)> Make;
  // The status, filled with the file's name (or the subtitle file's).
  std::function<std::string(const std::string &file)> Status;
  TRest Rest;
  int MinPictures;  // shown by the time it has ended
};

TEST_F(PlayerBadInputTest, ThePlayerSaysWhyAndPlaysTheRest) {
  const TCase cases[] = {
      {"damaged HEVC", DamagedHevc, [](const std::string &f) { return Format(MsgDamagedPicture, f.c_str()); },
       TRest::PlaysToTheEnd, 10},
      {"concealed HEVC damage", ConcealedHevcDamage,
       [](const std::string &f) { return Format(MsgDamagedPicture, f.c_str()); }, TRest::PlaysToTheEnd, 10},
      {"concealed H.264 damage", ConcealedH264Damage,
       [](const std::string &f) { return Format(MsgDamagedPicture, f.c_str()); }, TRest::PlaysToTheEnd, 10},
      {"damaged cover", SongWithDamagedCover, [](const std::string &f) { return Format(MsgDamagedCover, f.c_str()); },
       TRest::PlaysToTheEnd, 0},
      {"binary subtitle file", VideoWithBinarySubtitleFile,
       [](const std::string &f) {
         const std::string subtitles = f.substr(0, f.size() - 4) + ".srt";
         return Format(MsgSubtitleFileNotText, subtitles.c_str());
       },
       TRest::PlaysToTheEnd, 10},
      {"PNG named .dat", PngNamedDat,
       [](const std::string &f) { return Format(MsgPictureUnderOtherName, f.c_str(), "PNG"); }, TRest::ShowsOnePicture,
       1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir folder;
    const std::string file = c.Make(folder);
    ASSERT_FALSE(file.empty());
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    ASSERT_TRUE(OpenAndWait(player, file, &display)) << player.LastErrorMessage();
    if (c.Rest == TRest::PlaysToTheEnd) {
      // The sound runs its course, and the time with it.
      ASSERT_TRUE(WaitFor([&] { return recorder.HasState(psEnd); }, 60s));
      EXPECT_GT(recorder.Positions().size(), 10u);
    } else {
      ASSERT_TRUE(display.WaitForFrames(1, 60s));
      // A still shows no second picture: half a second is many refreshes for one to come.
      Serve(500ms);
      EXPECT_EQ(display.FrameCount(), 1);
    }
    EXPECT_GE(display.FrameCount(), c.MinPictures);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Statuses().empty(); }, 60s));
    // The status is said once: a second one would have come with the next damaged picture, and the
    // playback has ended (or shown its one picture) by now; a short wait lets a stray one arrive.
    Serve(200ms);
    const std::vector<std::string> statuses = recorder.Statuses();
    ASSERT_EQ(statuses.size(), 1u) << statuses.back();
    EXPECT_EQ(statuses.front(), c.Status(file));
  }
}

}  // namespace
}  // namespace marvo::test
