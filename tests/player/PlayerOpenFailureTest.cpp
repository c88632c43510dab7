// Files the player cannot play, and missing libraries: the open ends with false and the reason,
// leaves nothing running and the next Open works.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "common/Format.h"
#include "medialib/LibraryLoader.h"
#include "medialib/SdlBinding.h"
#include "player/PlayerTestSupport.h"
#include "support/TestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerOpenFailureTest : public PlayerTest {
 protected:
  void ExpectOpenFails(const std::string &file, const std::string &message, bool disableAudio = false) {
    SCOPED_TRACE(file);
    const int threadsBefore = ThreadCount();
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    player.OnLog = nullptr;  // errors then land in LastErrorMessage
    player.SetDisableAudio(disableAudio);
    EXPECT_FALSE(OpenAndWait(player, file, &display));
    EXPECT_EQ(player.LastErrorMessage(), message);
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(recorder.States().empty());
    // SDL's threads (sound, timers) end with their last user.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }, std::chrono::seconds(60)))
        << ThreadCount() << " threads, " << threadsBefore << " before";
    // The player is as good as new.
    player.SetDisableAudio(false);
    ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
    EXPECT_TRUE(display.WaitForFrames(1, std::chrono::seconds(60)));
    player.Stop();
  }

  TTempDir Temp;
};

std::string WriteFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string CutFile(const std::string &from, const std::string &to, size_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string content(bytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(bytes));
  return WriteFile(to, content.substr(0, static_cast<size_t>(in.gcount())));
}

// A PNG that announces a 30000 x 30000 picture.
std::string HugePng(const std::string &path) {
  static const unsigned char header[] = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                         'R',  0,   0,   0x75, 0x30, 0,    0,    0x75, 0x30, 8, 2, 0,  0,   0};
  std::string content(reinterpret_cast<const char *>(header), sizeof header);
  const unsigned long crc = 0;  // the decoder refuses the size before it looks at the checksum
  content.append(4, static_cast<char>(crc));
  content.append(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
  return WriteFile(path, content);
}

TEST_F(PlayerOpenFailureTest, BadInputsFailWithTheirReason) {
  const std::string missing = Temp.File("missing.mp4");
  ExpectOpenFails(missing, Format("%s: no such file or directory", missing.c_str()));

  const std::string text = WriteFile(Temp.File("notes.mp4"), std::string(4000, 'x'));
  ExpectOpenFails(text, Format("%s: Unknown format", text.c_str()));

  const std::string dataOnly = Fixture("player_data_only.ts", "-f data -i /proc/self/cmdline -map 0 -c copy -f mpegts");
  ExpectOpenFails(dataOnly, Format("%s: could not open codecs, no stream to play.", dataOnly.c_str()));

  const std::string subtitles = WriteFile(Temp.File("only.srt"), "1\n00:00:00,000 --> 00:00:01,000\nhello\n");
  ExpectOpenFails(subtitles, Format("%s: could not open codecs, no stream to play.", subtitles.c_str()));

  const std::string audio = AudioOnlyM4a();
  ExpectOpenFails(audio, Format("%s: could not open codecs, no stream to play.", audio.c_str()), true);

  const std::string huge = HugePng(Temp.File("huge.png"));
  ExpectOpenFails(huge, Format("%s: could not open codecs, no stream to play.", huge.c_str()));

  // The header of an MP4 sits at its end here (no fast start): cut off, it cannot be read.
  const std::string truncated = CutFile(Clip43(), Temp.File("truncated.mp4"), 30000);
  ExpectOpenFails(truncated, Format("%s: Error while parsing header", truncated.c_str()));
}

TEST_F(PlayerOpenFailureTest, LibrariesMissingAreReportedByOpen) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);

  SetSDLFileOverrideForTest("libSDL-missing.so.0");
  UnloadSDL();
  EXPECT_FALSE(player.LoadLibraries(""));
  EXPECT_EQ(player.LastErrorMessage().rfind("Load library libSDL-missing.so.0 error: ", 0), 0u)
      << player.LastErrorMessage();
  EXPECT_FALSE(OpenAndWait(player, Clip43(), &display));
  EXPECT_EQ(player.LastErrorMessage(), "libsdl not loaded.");
  SetSDLFileOverrideForTest("");

  SetSDLExtraEntryPointForTest("SDL_NoSuchFunction");
  EXPECT_FALSE(LoadSDL(""));
  EXPECT_EQ(SDLLastError().rfind("Load function SDL_NoSuchFunction@libSDL2-2.0.so.0 error: ", 0), 0u) << SDLLastError();
  SetSDLExtraEntryPointForTest("");
  EXPECT_TRUE(player.LoadLibraries(""));
  EXPECT_TRUE(TFFPlayer::LibrariesLoaded());

  SetLibraryFileOverrideForTest(lkScaler, "libswscale-missing.so.6");
  UnloadLibraries(PlayerLibrarySet);
  EXPECT_FALSE(OpenAndWait(player, Clip43(), &display));
  EXPECT_EQ(player.LastErrorMessage(), "libav not loaded.");
  SetLibraryFileOverrideForTest(lkScaler, "");
  ASSERT_TRUE(player.LoadLibraries(""));
  EXPECT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
}

TEST_F(PlayerOpenFailureTest, SoundThatCannotStartIsReported) {
  // SDL reads its driver when its sound starts, and no other player holds it here.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  const bool opened = OpenAndWait(player, Clip43(), &display);
  const std::string error = player.LastErrorMessage();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error.rfind("Could not initialize SDL: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("Could not initialize SDL: ").size());
  EXPECT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
}

// A FIFO without a writer blocks the open inside the kernel; Stop and destruction end it, quietly.
TEST_F(PlayerOpenFailureTest, StopAndDestructionEndAnOpenThatBlocks) {
  const std::string fifo = Temp.File("stalled.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TMemoryDisplay display;
  const int threadsBefore = ThreadCount();
  {
    TFFPlayer player(Dispatcher);
    int finished = 0;
    player.OnOpenFinished = [&](TFFPlayer &, bool) { ++finished; };
    // Open returns at once; the open goes on while the main thread serves its calls.
    ASSERT_TRUE(player.Open(fifo, &display));
    Serve(200ms);
    EXPECT_TRUE(player.Opening());
    player.Stop();
    EXPECT_FALSE(player.Opening());
    EXPECT_FALSE(player.Playing());
    Serve(100ms);
    EXPECT_EQ(finished, 0) << "a cancelled open tells nothing";
    ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
    EXPECT_EQ(finished, 1);
  }
  {
    auto player = std::make_unique<TFFPlayer>(Dispatcher);
    ASSERT_TRUE(player->Open(fifo, &display));
    Serve(200ms);
    player.reset();
  }
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }, std::chrono::seconds(60)));
}

// The end of every open arrives once, as an event on the main thread: true for a file that plays,
// false for one that cannot; an open replaced by another one tells nothing.
TEST_F(PlayerOpenFailureTest, EachOpenEndsWithOneEvent) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  std::vector<bool> ends;
  player.OnOpenFinished = [&](TFFPlayer &sender, bool opened) {
    EXPECT_TRUE(Dispatcher.IsMainThread());
    EXPECT_EQ(&sender, &player);
    ends.push_back(opened);
  };
  const std::string broken = Temp.File("broken.mp4");
  std::ofstream(broken) << "no media here";
  ASSERT_TRUE(player.Open(broken, &display));
  EXPECT_TRUE(ends.empty()) << "Open does not wait for the file";
  ASSERT_TRUE(WaitFor([&] { return !player.Opening(); }));
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_FALSE(player.LastErrorMessage().empty());

  ASSERT_TRUE(player.Open(LongClip(), &display));
  ASSERT_TRUE(player.Open(Clip43(), &display));  // replaces the first before it finished
  ASSERT_TRUE(WaitFor([&] { return !player.Opening(); }));
  Serve(100ms);
  EXPECT_EQ(ends, (std::vector<bool>{false, true}));
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(player.FileName(), Clip43());
}

}  // namespace
}  // namespace marvo::test
