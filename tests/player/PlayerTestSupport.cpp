/*
 * Gives the player tests their common ground: waiting, recording and clips. The suite's set-up
 * loads the media libraries and SDL, then a test waits by running the dispatcher, so calls handed
 * to the test's thread are served meanwhile. A recorder hooks itself into a player's callbacks and
 * keeps the reports in lists under one lock, to be read while playing goes on. It must be attached
 * before the file is opened, or the opening report and its screen size answer are missed. The
 * clips are described by ffmpeg arguments and obtained through Fixture.
 */
#include "player/PlayerTestSupport.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "medialib/LibraryLoader.h"
#include "medialib/SdlBinding.h"
#include "support/TestSupport.h"

namespace marvo::test {

namespace {

// Before anything can initialise SDL's sound: the tests must never play through the speakers.
const bool DummyAudio = [] {
  // The 1 replaces a driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}();

const std::string VideoSource = "-f lavfi -i testsrc2=size=%s:rate=25:duration=%s";
// The sine source is mono, and -ac 2 makes the output stereo. As an output option it must follow
// the last input, so Args puts the sound after the picture.
const std::string AudioSource = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=%s -ac 2";
const std::string H264Aac = "-c:v libx264 -preset medium -threads 2 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest";

// Each replace fills the first %s still left, so the size must go in before the seconds: "320x240"
// and "3" give size=320x240:rate=25:duration=3, which is 75 pictures.
std::string Args(const std::string &size, const std::string &seconds) {
  std::string video = VideoSource;
  video.replace(video.find("%s"), 2, size);
  video.replace(video.find("%s"), 2, seconds);
  std::string audio = AudioSource;
  audio.replace(audio.find("%s"), 2, seconds);
  return video + " " + audio + " " + H264Aac;
}

}  // namespace

void PlayerTest::SetUpTestSuite() {
  ASSERT_TRUE(DummyAudio);
  ASSERT_TRUE(LoadLibraries(PlayerLibrarySet)) << LastLoadError();
  ASSERT_TRUE(LoadSDL("")) << SDLLastError();
}

bool PlayerTest::WaitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  return Dispatcher.RunUntil(done, static_cast<int>(timeout.count()));
}

// False when Open refuses, when opening outlasts the timeout, or when it finishes without playing;
// opening can end in failure, hence the last check.
bool PlayerTest::OpenAndWait(TFFPlayer &player, const std::string &file, TPlayerDisplay *display) {
  if (!player.Open(file, display)) return false;
  if (!WaitFor([&] { return !player.Opening(); })) return false;
  return player.Playing();
}

// The condition never holds, so the dispatcher runs for the whole duration.
void PlayerTest::Serve(std::chrono::milliseconds duration) {
  Dispatcher.RunUntil([] { return false; }, static_cast<int>(duration.count()));
}

// The handlers capture this, so the recorder must stay in place while the player can call them.
// Reports arrive on different threads, hence the lock in each.
TPlayerRecorder::TPlayerRecorder(TFFPlayer &player) : FPlayer(player) {
  player.OnState = [this](TFFPlayer &, TPlayState state) {
    std::lock_guard<std::mutex> lock(FLock);
    FStates.push_back(state);
  };
  player.OnPosition = [this](TFFPlayer &, int64_t position) {
    std::lock_guard<std::mutex> lock(FLock);
    FPositions.push_back(position);
  };
  player.OnLog = [this](TFFPlayer &, TLogType, const std::string &message) {
    std::lock_guard<std::mutex> lock(FLock);
    FLogs.push_back(message);
  };
  player.OnStatus = [this](TFFPlayer &, const std::string &message) {
    std::lock_guard<std::mutex> lock(FLock);
    FStatuses.push_back(message);
  };
  player.OnFileOpen = [this](TFFPlayer &, int64_t duration, int width, int height, int &screenWidth,
                             int &screenHeight) {
    OpenDuration = duration;
    OpenFrameWidth = width;
    OpenFrameHeight = height;
    // Only the width decides whether to answer, so a test sets both; otherwise the player's own
    // values stay.
    if (AnswerScreenWidth > 0) {
      screenWidth = AnswerScreenWidth;
      screenHeight = AnswerScreenHeight;
    }
  };
}

std::vector<TPlayState> TPlayerRecorder::States() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStates;
}

// Must not take FLock itself: CountState does, and a std::mutex cannot be locked twice by one
// thread.
bool TPlayerRecorder::HasState(TPlayState state) const {
  return CountState(state) > 0;
}

int TPlayerRecorder::CountState(TPlayState state) const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(std::count(FStates.begin(), FStates.end(), state));
}

std::vector<int64_t> TPlayerRecorder::Positions() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPositions;
}

// -1 before the first report, so waiting for a position of 0 or more is not met too early.
int64_t TPlayerRecorder::LastPosition() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPositions.empty() ? -1 : FPositions.back();
}

std::vector<std::string> TPlayerRecorder::Logs() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLogs;
}

// Matches a whole message, not a part of it.
bool TPlayerRecorder::HasLog(const std::string &text) const {
  std::lock_guard<std::mutex> lock(FLock);
  return std::find(FLogs.begin(), FLogs.end(), text) != FLogs.end();
}

std::vector<std::string> TPlayerRecorder::Statuses() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStatuses;
}

// The opening values and the screen size answer are kept.
void TPlayerRecorder::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FStatuses.clear();
  FStates.clear();
  FPositions.clear();
  FLogs.clear();
}

// Linux lists one directory per thread here; the count is 0 if it cannot be read.
int ThreadCount() {
  int count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (const dirent *entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

std::string Clip43() {
  return Fixture("player_43.mp4", Args("320x240", "3"));
}

std::string Clip169() {
  return Fixture("player_169.mp4", Args("320x180", "3"));
}

// 16:9 over 352:288 gives pixels of 16:11.
std::string ClipAnamorphic() {
  return Fixture("player_anamorphic.mkv", Args("352x288", "1") + " -aspect 16:9");
}

std::string LongClip() {
  return Fixture("player_long.mkv", Args("320x240", "20"));
}

std::string AudioOnlyM4a() {
  return Fixture("player_audio.m4a",
                 "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a aac -b:a 128k");
}

std::string FloatAudioWav() {
  return Fixture("player_float.wav", "-f lavfi -i sine=frequency=1000:sample_rate=22050:duration=1 -c:a pcm_f32le");
}

// A key frame every 25 pictures, with scene cuts off, falls on each whole second.
std::string ScrubClip() {
  return Fixture("player_scrub.mkv",
                 Args("320x240", "10") + " -g 25 -keyint_min 25 -sc_threshold 0 -x264-params open-gop=1");
}

std::string Hevc10Clip() {
  return Fixture("player_hevc10.mp4",
                 "-f lavfi -i testsrc2=size=640x360:rate=30:duration=2 -f lavfi -i "
                 "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v libx265 -preset ultrafast -pix_fmt "
                 "yuv420p10le -x265-params log-level=error:pools=none:frame-threads=1 -c:a aac -b:a 128k -shortest");
}

std::string SongWithCover() {
  return Fixture("player_song_cover.mp3",
                 "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -f lavfi -i "
                 "testsrc2=size=96x64:rate=1:duration=1 -map 0:a -map 1:v -frames:v 1 -ac 2 -c:a libmp3lame "
                 "-b:a 128k -c:v mjpeg -disposition:v attached_pic -id3v2_version 3");
}

namespace {

// The format is named outright, so the file's extension need not match. The codec comes last and
// may carry further options.
std::string StillPicture(const std::string &name, const std::string &format, const std::string &codec) {
  return Fixture(name, "-f lavfi -i testsrc2=size=96x64:rate=1:duration=1 -frames:v 1 -f " + format + " -c:v " + codec);
}

}  // namespace

std::string StillPng() {
  return StillPicture("player_still.png", "image2", "png");
}

std::string StillPngWrongExtension() {
  return StillPicture("player_still_png.dat", "image2", "png");
}

std::string StillJpegWrongExtension() {
  return StillPicture("player_still_jpeg.bin", "image2", "mjpeg -pix_fmt yuvj420p");
}

}  // namespace marvo::test
