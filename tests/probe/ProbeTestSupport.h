#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "medialib/LibraryLoader.h"

namespace marvo::test {

// Loads the media libraries once for every probe test.
class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibrarySet)) << LastLoadError(); }
};

// Collects what is logged through the libraries' log function with no context object (the
// probe's own messages) while it lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture &) = delete;
  TLogCapture &operator=(const TLogCapture &) = delete;

  bool Has(int level, const std::string &text) const;
  bool HasText(const std::string &text) const;
  std::vector<std::pair<int, std::string>> Lines() const;
  void Clear();
};

// The media the probe tests share, made on first use.
std::string VideoAudioMp4();   // h264 320x240 25 fps 2 s + aac 44.1 kHz stereo, with tags
std::string AudioOnlyMp3();    // mp3 1.5 s, mono 22.05 kHz
std::string StillJpeg();       // one 64x48 picture
std::string TwoProgramTs();    // mpeg2 + mp2 in two programs and one audio stream outside both
std::string MpegTwoSeconds();  // mpeg4 in avi, 176x144, 2 s, a key frame every 10 pictures

}  // namespace marvo::test
