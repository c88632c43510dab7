#pragma once

// Helpers of the transcode tests: an engine configured like a command line, run to its end.

#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"

namespace marvo::test {

using TOptionList = std::vector<std::pair<std::string, std::string>>;

class TranscodeTest : public EngineTest {
 protected:
  // A fresh engine (and log) for the next case of a table.
  void Restart() {
    EngineLog.clear();
    SetUp();
  }
  // Applies the options, then opens the input; the input must open.
  void Input(const std::string &path, const TOptionList &options = {});
  // Applies the options, then opens the output in the scratch folder; returns its path.
  std::string Output(const std::string &name, const TOptionList &options = {});
  // Runs the transcode as the run control does (closing what a failure left open and releasing the
  // files afterwards, so that the outputs are complete on disk). Returns the failure message or "".
  std::string Run();
  // Output streams of a probe result in order, as codec names joined by ",".
  static std::string Codecs(const TProbeResult &probe);
  static double Seconds(const std::map<std::string, std::string> &keys, const char *key = "duration");

  TTempDir Folder;
};

// More fixtures of the transcode tests (made once by the ffmpeg tool, cached in the build tree).
std::string Mpeg4Mp3Avi();        // 320x240 25 fps mpeg4 + 44.1 kHz stereo mp3, 2 s
std::string MjpegPcmMov();        // 320x240 25 fps mjpeg + 48 kHz stereo pcm_s16le, 2 s
std::string Mpeg2Mp2Ts();         // 320x240 25 fps mpeg2video + 48 kHz stereo mp2, 2 s
std::string Mp3Audio();           // 44.1 kHz stereo mp3, 2 s
std::string KeyEverySecondMkv();  // 160x120 10 fps mpeg4 + 8 kHz mono pcm, 4 s, a key frame each second

}  // namespace marvo::test
