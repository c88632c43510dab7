/*
 * Hands a converted file to ffmpeg or ffprobe as a shell command and picks values for the tests
 * out of the printed text, keeping no state between calls.
 */
#include "OutputChecks.h"

#include "common/Convert.h"
#include "support/TestSupport.h"

namespace marvo::test {

std::string Field(const std::map<std::string, std::string> &keys, const std::string &key) {
  const auto it = keys.find(key);
  return it == keys.end() ? std::string() : it->second;
}

TPictureLuma FirstPictureLuma(const std::string &path) {
  std::string output;
  RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) +
                 " -map 0:v:0 -vf format=yuv420p,signalstats,metadata=print:file=- -frames:v 1 -f null -",
             &output);
  TPictureLuma luma;
  for (auto [key, value] : {std::pair{"YMIN", &luma.Min}, {"YAVG", &luma.Mean}, {"YMAX", &luma.Max}}) {
    const size_t at = output.find(std::string("lavfi.signalstats.") + key + "=");
    // The exit status is not looked at, so a failed run shows only as fields left at -1.
    if (at == std::string::npos) continue;
    // From "YMAX=235" this takes "235"; with no newline after it, substr stops at the end of the
    // text.
    const size_t start = output.find('=', at) + 1;
    *value = StrToFloat(Trim(output.substr(start, output.find('\n', start) - start)));
  }
  return luma;
}

std::string DecodeComplaints(const std::string &path) {
  std::string output;
  // The question marks let a file lacking picture or sound through; 2>&1 is needed because ffmpeg
  // logs to stderr.
  const int status =
      RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -map 0:v? -map 0:a? -f null - 2>&1", &output);
  // A silent failure still gives text, such as "status 1: ", so comparing with "" catches it.
  return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
}

std::string FirstFrameSideData(const std::string &path) {
  std::string output;
  RunCommand(
      "ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_frames -show_entries "
      "frame=side_data_list " +
          ShellQuote(path),
      &output);
  return output;
}

}  // namespace marvo::test
