#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/MainThreadDispatcher.h"
#include "player/FFPlayer.h"
#include "player/MemoryDisplay.h"

namespace marvo::test {

// Loads the media libraries and SDL once; every test gets its own main-thread dispatcher. SDL's
// sound goes to the "dummy" driver unless a test chooses another.
class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  TPlainDispatcher Dispatcher;

  // Serves the dispatcher until `done` answers true; false after `timeout` (a hang guard only).
  bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Opens `file` and serves the dispatcher until the open has finished: true when it plays.
  bool OpenAndWait(TFFPlayer &player, const std::string &file, TPlayerDisplay *display);
  // Serves the dispatcher for `duration`.
  void Serve(std::chrono::milliseconds duration);
};

// What a player reported, from any thread. Declared after its player, it stops the player when it
// goes, so that no handler runs on a recorder that is gone.
class TPlayerRecorder {
 public:
  explicit TPlayerRecorder(TFFPlayer &player);
  ~TPlayerRecorder() { FPlayer.Stop(); }
  TPlayerRecorder(const TPlayerRecorder &) = delete;
  TPlayerRecorder &operator=(const TPlayerRecorder &) = delete;

  std::vector<TPlayState> States() const;
  bool HasState(TPlayState state) const;
  int CountState(TPlayState state) const;
  std::vector<int64_t> Positions() const;
  int64_t LastPosition() const;  // -1 before the first
  std::vector<std::string> Logs() const;
  bool HasLog(const std::string &text) const;
  std::vector<std::string> Statuses() const;
  void Clear();

  // What OnFileOpen was given, and the area it answers with (0 = leave the default).
  int64_t OpenDuration = -2;
  int OpenFrameWidth = -2;
  int OpenFrameHeight = -2;
  int AnswerScreenWidth = 0;
  int AnswerScreenHeight = 0;

 private:
  TFFPlayer &FPlayer;
  mutable std::mutex FLock;
  std::vector<TPlayState> FStates;
  std::vector<int64_t> FPositions;
  std::vector<std::string> FLogs;
  std::vector<std::string> FStatuses;
};

// Threads of this process now (the kernel's count).
int ThreadCount();

// The media the player tests share, made on first use. Video files are H.264 (x264's default
// preset, so with B-frames) + AAC stereo 44.1 kHz unless named otherwise.
std::string Clip43();          // 320x240, 25 fps, 3 s
std::string Clip169();         // 320x180, 25 fps, 3 s
std::string ClipAnamorphic();  // 352x288 stored, sample aspect 16:11 (shown 512x288), 1 s
std::string LongClip();        // 320x240, 25 fps, 20 s, in Matroska
std::string AudioOnlyM4a();    // AAC stereo 44.1 kHz, 2 s, no video
std::string FloatAudioWav();   // 32-bit float mono 22.05 kHz, 1 s
std::string ScrubClip();       // 320x240, 25 fps, 10 s, an open-GOP key frame every second, in Matroska
std::string Hevc10Clip();      // HEVC 10-bit (4:2:0) 640x360, 30 fps, 2 s + AAC
std::string SongWithCover();   // MP3 stereo 44.1 kHz, 3 s, a 96x64 JPEG cover attached
// One picture, 96x64: a PNG named .png, the same PNG named .dat, a JPEG named .bin.
std::string StillPng();
std::string StillPngWrongExtension();
std::string StillJpegWrongExtension();

}  // namespace marvo::test
