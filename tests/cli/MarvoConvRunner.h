#pragma once

#include <string>

#include "support/TestSupport.h"

namespace marvo::test {

// What one run of the real marvoconv program gave.
struct TConvResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs marvoconv with its settings folder and $HOME inside a scratch folder, so no test touches
// the user's settings or output folder. `args` is shell text (quote paths with ShellQuote).
class TMarvoConv {
 public:
  TMarvoConv();
  const std::string &Home() const { return FHome.Path(); }
  std::string ConfigDir() const { return FHome.Path() + "/config"; }
  std::string SettingsFile() const { return ConfigDir() + "/marvovideoconverter.ini"; }
  TConvResult Run(const std::string &args) const;

 private:
  TTempDir FHome;
};

// 2 s of 320x240 testsrc2 at 25 fps with a stereo 440 Hz tone, H.264 and AAC in Matroska.
std::string TestClip();

}  // namespace marvo::test
