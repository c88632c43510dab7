/*
 * Runs the converter program through the shell and collects its exit status, standard output and
 * standard error; the error text takes a detour through a file in the scratch home.
 */
#include "MarvoConvRunner.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace marvo::test {

TMarvoConv::TMarvoConv() = default;

TConvResult TMarvoConv::Run(const std::string &args) const {
  static std::atomic<int> counter{0};
  // The process id and the atomic counter keep the name unique among processes and threads, so
  // parallel runs do not overwrite each other's error text.
  const std::string errFile = FHome.Path() + "/stderr-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string command = "MARVO_CONFIG_DIR=" + ShellQuote(ConfigDir()) + " HOME=" + ShellQuote(FHome.Path()) +
                              " " + ShellQuote(MARVOCONV_PATH) + " " + args + " </dev/null 2>" + ShellQuote(errFile);
  TConvResult result;
  result.Status = RunCommand(command, &result.Out);
  std::ifstream err(errFile, std::ios::binary);
  std::ostringstream text;
  text << err.rdbuf();
  result.Err = text.str();
  unlink(errFile.c_str());
  return result;
}

std::string TestClip() {
  return Fixture("cli_clip.mkv",
                 "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v libx264 -c:a aac -ac 2");
}

}  // namespace marvo::test
