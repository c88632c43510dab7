// Playing real clips with the in-memory display and SDL's dummy and disk sound drivers: pictures,
// sound, positions and states, pause, resume, seek, the end, Stop, two players at once.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "player/PictureFit.h"
#include "player/PlayerTestSupport.h"
#include "support/TestSupport.h"

namespace marvo::test {
namespace {

using namespace std::chrono_literals;

class PlayerPlaybackTest : public PlayerTest {
 protected:
  bool WaitForState(const TPlayerRecorder &recorder, TPlayState state, int count = 1) {
    return WaitFor([&] { return recorder.CountState(state) >= count; });
  }
  bool WaitForPosition(const TPlayerRecorder &recorder, int64_t atLeast) {
    return WaitFor([&] { return recorder.LastPosition() >= atLeast; });
  }
  // psEnd comes from the event thread; the last position, the duration, through the main thread.
  bool WaitForEnd(const TPlayerRecorder &recorder) {
    return WaitForState(recorder, psEnd) && WaitFor([&] { return recorder.LastPosition() == recorder.OpenDuration; });
  }
  // How long Stop took, in milliseconds.
  static int64_t TimedStop(TFFPlayer &player) {
    const auto start = std::chrono::steady_clock::now();
    player.Stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  TTempDir Temp;
};

bool HasColour(const TDisplayPicture &bitmap) {
  for (int y = 0; y < bitmap.Height(); y += 7)
    for (int x = 0; x < bitmap.Width(); x += 7)
      if (bitmap.Pixel(x, y) != 0) return true;
  return false;
}

TEST_F(PlayerPlaybackTest, PlaysToTheEndReportingPositionsAndStates) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
  EXPECT_EQ(player.FileName(), Clip43());
  EXPECT_NEAR(static_cast<double>(recorder.OpenDuration), 3e6, 0.1e6);
  EXPECT_EQ(recorder.OpenFrameWidth, 320);
  EXPECT_EQ(recorder.OpenFrameHeight, 240);

  ASSERT_TRUE(WaitForEnd(recorder));
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GE(positions.size(), 20u);
  for (size_t i = 1; i + 1 < positions.size(); ++i) {
    // Steps of 10 ms or less are not reported, except the end. (The video clock runs on between
    // pictures, so a late picture may set it back a little.)
    EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 10000) << i;
  }
  EXPECT_GT(positions[positions.size() / 2], positions.front());
  EXPECT_EQ(positions.back(), recorder.OpenDuration);
  EXPECT_EQ(player.LastPosition(), recorder.OpenDuration);
  // 75 pictures; a loaded machine may show a few late ones at once or drop them (counted), none
  // are lost unaccounted before the end.
  EXPECT_GE(display.FrameCount() + player.DroppedPictures(), 60);
  const auto frame = display.LastFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->AreaWidth, 320);
  EXPECT_EQ(frame->AreaHeight, 240);
  EXPECT_TRUE(HasColour(frame->Picture));

  player.Stop();
  EXPECT_EQ(recorder.States(), (std::vector<TPlayState>{psPlay, psEnd, psStop}));
  EXPECT_EQ(player.LastPosition(), -1000000);
  EXPECT_FALSE(player.Playing());
}

TEST_F(PlayerPlaybackTest, PicturesAreLetterboxedIntoTheArea) {
  struct TCase {
    std::string File;
    int AreaWidth, AreaHeight;
    TPictureRect Expected;
  } const cases[] = {
      {Clip169(), 640, 480, {0, 60, 640, 360}},         // 16:9 in 4:3
      {Clip43(), 640, 360, {80, 0, 480, 360}},          // 4:3 in 16:9
      {ClipAnamorphic(), 640, 480, {0, 60, 640, 360}},  // 352x288 with 16:11 pixels
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.File);
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    recorder.AnswerScreenWidth = c.AreaWidth;
    recorder.AnswerScreenHeight = c.AreaHeight;
    ASSERT_TRUE(OpenAndWait(player, c.File, &display)) << player.LastErrorMessage();
    ASSERT_TRUE(display.WaitForFrames(1, 60s));
    const auto frame = display.LastFrame();
    EXPECT_EQ(frame->AreaWidth, c.AreaWidth);
    EXPECT_EQ(frame->AreaHeight, c.AreaHeight);
    EXPECT_EQ(frame->Left, c.Expected.Left);
    EXPECT_EQ(frame->Top, c.Expected.Top);
    EXPECT_EQ(frame->Picture.Width(), c.Expected.Width);
    EXPECT_EQ(frame->Picture.Height(), c.Expected.Height);
    EXPECT_TRUE(HasColour(frame->Picture));

    // A new panel size fits the next pictures into it.
    player.SetDisplaySize(200, 300);
    ASSERT_TRUE(WaitFor([&] { return display.LastFrame()->AreaWidth == 200; }));
    EXPECT_EQ(display.LastFrame()->Picture.Width(), 200);
    EXPECT_LT(display.LastFrame()->Picture.Height(), 300);
  }
}

// The sound the device receives, from the disk driver's file, against the ffmpeg tool's decoding.
TEST_F(PlayerPlaybackTest, TheSoundDeviceReceivesTheDecodedSamples) {
  for (const std::string &file : {AudioOnlyM4a(), FloatAudioWav()}) {
    SCOPED_TRACE(file);
    const std::string output = Temp.File("device.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    {
      TMemoryDisplay display;
      TFFPlayer player(Dispatcher);
      TPlayerRecorder recorder(player);
      const bool opened = OpenAndWait(player, file, &display);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      ASSERT_TRUE(opened) << player.LastErrorMessage();
      ASSERT_TRUE(WaitForState(recorder, psEnd));
      Serve(300ms);  // the last buffers
    }
    int channels = 0, rate = 0;
    const std::vector<short> expected = DecodeAudioS16(file, channels, rate);
    ASSERT_GT(expected.size(), 1000u);
    std::ifstream in(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> received(bytes.size() / 2);
    std::memcpy(received.data(), bytes.data(), received.size() * 2);

    // The device plays silence until the first samples are decoded; the samples follow unchanged.
    size_t start = 0;
    while (start < received.size() && received[start] == 0) ++start;
    size_t first = 0;
    while (first < expected.size() && expected[first] == 0) ++first;
    ASSERT_GE(start, first);
    start -= first;
    ASSERT_GE(received.size() - start, expected.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (received[start + i] != expected[i]) ++mismatches;
    EXPECT_EQ(mismatches, 0u);
    for (size_t i = start + expected.size(); i < received.size(); ++i) ASSERT_EQ(received[i], 0) << i;
  }
}

TEST_F(PlayerPlaybackTest, PauseHoldsAndResumeGoesOn) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(recorder, 500000));

  player.Pause();
  EXPECT_TRUE(player.Paused());
  Serve(200ms);
  const int64_t heldAt = recorder.LastPosition();
  const int framesHeld = display.FrameCount();
  Serve(600ms);
  EXPECT_EQ(recorder.LastPosition(), heldAt);
  EXPECT_LE(display.FrameCount(), framesHeld + 1);

  player.Resume();
  EXPECT_FALSE(player.Paused());
  ASSERT_TRUE(WaitForPosition(recorder, heldAt + 300000));
  // Playing on from where it stopped, not from the wall-clock time that passed.
  EXPECT_LT(recorder.LastPosition(), heldAt + 3000000);
  EXPECT_TRUE(display.WaitForFrames(framesHeld + 5, 60s));
  player.Stop();
  EXPECT_EQ(recorder.States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psStop}));
}

// A long pause must neither move the time on when playing resumes nor end a short clip early: the
// time goes on in small steps from where it held.
TEST_F(PlayerPlaybackTest, ResumeGoesOnFromWhereItHeldWithoutAnEarlyEnd) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(recorder, 600000));
  player.Pause();
  Serve(300ms);
  const int64_t heldAt = recorder.LastPosition();
  ASSERT_LT(heldAt, 2000000);
  Serve(2500ms);
  player.Resume();
  ASSERT_TRUE(WaitForEnd(recorder));
  const std::vector<int64_t> positions = recorder.Positions();
  int64_t largestStep = 0;
  for (size_t i = 1; i < positions.size(); ++i) largestStep = std::max(largestStep, positions[i] - positions[i - 1]);
  // A jump by the pause would be 2.5 s; a loaded machine may report a few pictures at once.
  EXPECT_LT(largestStep, 1200000);
  // Every picture after the pause was still shown (or, on a loaded machine, dropped as late).
  EXPECT_GE(display.FrameCount() + player.DroppedPictures(), 60);
}

TEST_F(PlayerPlaybackTest, SeekPlaysOnFromTheNewPosition) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(recorder, 200000));
  player.Seek(12000000);
  ASSERT_TRUE(WaitForPosition(recorder, 12000000));
  EXPECT_LT(recorder.LastPosition(), 15000000);
  const int framesThen = display.FrameCount();
  EXPECT_TRUE(display.WaitForFrames(framesThen + 10, 60s));
  EXPECT_GE(display.LastFrame()->Pts, 12.0);

  // Beyond the end: to the end, reported as the duration and then psEnd.
  player.Seek(100000000);
  ASSERT_TRUE(WaitForEnd(recorder));
  player.Stop();
}

TEST_F(PlayerPlaybackTest, SeekAfterTheEndPlaysToTheEndAgain) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForEnd(recorder));
  const int64_t duration = recorder.OpenDuration;
  recorder.Clear();
  recorder.OpenDuration = duration;
  player.Seek(2000000);
  ASSERT_TRUE(WaitForEnd(recorder));
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GE(positions.size(), 2u);
  // From the key frame at or before the target (this clip has one, at the start).
  EXPECT_LT(positions.front(), 2100000);
  EXPECT_EQ(positions.back(), recorder.OpenDuration);
  player.Stop();
}

TEST_F(PlayerPlaybackTest, StopIsPromptWhilePlayingAndWhilePaused) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  const int threadsBefore = ThreadCount();
  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(recorder, 300000));
  EXPECT_LT(TimedStop(player), 60000);  // a hang guard only: it takes milliseconds

  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(recorder, 300000));
  player.Pause();
  Serve(300ms);
  EXPECT_LT(TimedStop(player), 60000);
  EXPECT_EQ(recorder.CountState(psStop), 2);
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }, 60s));
}

TEST_F(PlayerPlaybackTest, OpenWhilePlayingStopsTheFirstFile) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, LongClip(), &display)) << player.LastErrorMessage();
  ASSERT_TRUE(display.WaitForFrames(1, 60s));
  ASSERT_TRUE(OpenAndWait(player, Clip169(), &display)) << player.LastErrorMessage();
  EXPECT_EQ(player.FileName(), Clip169());
  ASSERT_TRUE(WaitFor([&] { return display.LastFrame()->Picture.Height() == 180; }));
  player.Stop();
  EXPECT_EQ(recorder.States(), (std::vector<TPlayState>{psPlay, psStop, psPlay, psStop}));
}

// SDL's dummy driver has one device, so the picture player here plays no sound; its end must not
// end the other player's sound.
TEST_F(PlayerPlaybackTest, TwoPlayersPlayAtOnceAndOneStopsAlone) {
  TMemoryDisplay videoDisplay, soundDisplay;
  TFFPlayer video(Dispatcher);
  TFFPlayer sound(Dispatcher);
  video.SetDisableAudio(true);
  TPlayerRecorder videoRecorder(video);
  TPlayerRecorder soundRecorder(sound);
  ASSERT_TRUE(OpenAndWait(video, LongClip(), &videoDisplay)) << video.LastErrorMessage();
  ASSERT_TRUE(OpenAndWait(sound, AudioOnlyM4a(), &soundDisplay)) << sound.LastErrorMessage();
  ASSERT_TRUE(WaitForPosition(videoRecorder, 300000));
  ASSERT_TRUE(WaitForPosition(soundRecorder, 300000));

  video.Stop();
  // The audio-only file's positions come from its sound: they go on only while its device plays.
  const int64_t soundThen = soundRecorder.LastPosition();
  ASSERT_TRUE(WaitForPosition(soundRecorder, soundThen + 300000));
  ASSERT_TRUE(WaitForEnd(soundRecorder));
  EXPECT_GT(videoDisplay.FrameCount(), 5);
  sound.Stop();
  EXPECT_EQ(videoRecorder.CountState(psStop), 1);
  EXPECT_EQ(soundRecorder.CountState(psStop), 1);
}

TEST_F(PlayerPlaybackTest, AudioOnlyFilesShowTheWaveformUnlessTheDisplayIsOff) {
  {
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    ASSERT_TRUE(OpenAndWait(player, AudioOnlyM4a(), &display)) << player.LastErrorMessage();
    EXPECT_EQ(recorder.OpenFrameWidth, -1);
    EXPECT_EQ(recorder.OpenFrameHeight, -1);
    ASSERT_TRUE(WaitForPosition(recorder, 500000));
    const auto frame = display.LastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Picture.Width(), 640);
    EXPECT_EQ(frame->Picture.Height(), 480);
    EXPECT_TRUE(HasColour(frame->Picture));  // the bars of the tone
  }
  for (const std::string &file : {AudioOnlyM4a(), Clip43()}) {
    SCOPED_TRACE(file);
    TMemoryDisplay display;
    TFFPlayer player(Dispatcher);
    TPlayerRecorder recorder(player);
    player.SetDisableDisplay(true);
    ASSERT_TRUE(OpenAndWait(player, file, &display)) << player.LastErrorMessage();
    EXPECT_TRUE(player.DisableVideo());
    EXPECT_EQ(recorder.OpenFrameWidth, -1);
    ASSERT_TRUE(WaitForState(recorder, psEnd));
    EXPECT_EQ(display.FrameCount(), 0);
  }
}

TEST_F(PlayerPlaybackTest, ProbeDescribesTheOpenFile) {
  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  ASSERT_TRUE(OpenAndWait(player, Clip43(), &display)) << player.LastErrorMessage();
  EXPECT_EQ(player.Probe().StreamCount(), 2);
  EXPECT_EQ(player.Probe().GetVideoInfo().Width, 320);
  EXPECT_NE(player.Probe().GetFileInfoText().find("h264"), std::string::npos);
  player.Stop();
  EXPECT_EQ(player.Probe().StreamCount(), -1);
}

TEST_F(PlayerPlaybackTest, DamageInTheMiddleNeitherCrashesNorHangs) {
  std::ifstream in(LongClip(), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  srand(7);
  for (size_t i = content.size() / 3; i < content.size() / 3 + 40000 && i < content.size(); ++i)
    content[i] = static_cast<char>(rand());
  const std::string damaged = Temp.File("damaged.mkv");
  std::ofstream(damaged, std::ios::binary) << content;

  TMemoryDisplay display;
  TFFPlayer player(Dispatcher);
  TPlayerRecorder recorder(player);
  ASSERT_TRUE(OpenAndWait(player, damaged, &display)) << player.LastErrorMessage();
  player.Seek(5000000);  // just before the damage
  ASSERT_TRUE(WaitForPosition(recorder, 9000000));
  EXPECT_LT(TimedStop(player), 60000);
}

}  // namespace
}  // namespace marvo::test
