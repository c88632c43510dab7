#pragma once

// Shared pieces of the engine tests: captured log lines, a prepared engine, and the media fixtures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/CustomFFmpeg.h"
#include "support/TestSupport.h"

namespace marvo::test {

// Lines the media libraries logged since the last Clear (the libraries' own level filter applies).
std::vector<std::string> LibraryLogLines();
void ClearLibraryLog();
bool LibraryLogContains(const std::string &text);
// Puts the capture back as the libraries' log callback after a test installed another one.
void InstallLibraryLogCapture();

// A prepared engine whose log lines are collected.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Dispatches name=value pairs in order.
  void Apply(std::initializer_list<std::pair<std::string, std::string>> options);
  bool EngineLogContains(const std::string &text) const;
  int EngineLogCount(const std::string &text) const;

  std::unique_ptr<TCustomFFmpeg> Engine;
  std::vector<std::pair<int, std::string>> EngineLog;  // (level, text)
};

// Media fixtures (made once by the ffmpeg tool, cached in the build tree).
std::string H264AacMkv();        // 320x240 25 fps h264 with B-frames + 44.1 kHz stereo aac, 2 s
std::string AudioOnlyM4a();      // 44.1 kHz mono aac, 1 s
std::string PcmWav();            // 48 kHz stereo s16, 1 s
std::string Sar16by15Mkv();      // 720x576 mpeg4 with sample aspect 16:15
std::string Ntsc2997Mkv();       // 160x120 at 30000/1001 fps
std::string Fps15Mkv();          // 160x120 at 15 fps
std::string StartsAt1sMkv();     // 160x120 10 fps, 7 s, timestamps starting at 1 s, a key frame each second
std::string TwoProgramsTs();     // transport stream with programs 1 (video) and 2 (audio)
std::string WithSubtitlesMkv();  // 160x120 video and a text subtitle stream

// Opens every output stream's encoder, writes the header, one blank frame per encoded stream and the
// trailer, and closes the files, so that ffprobe can see what the configuration produced. Returns the
// first error text, or "".
std::string WriteOneFrameEach(TCustomFFmpeg &engine);

}  // namespace marvo::test
