/*
 * Turns the picture filter switches of the command line into "name=value" engine options by
 * looking them up in one table. The parser answers false for an argument absent from the table, so
 * that a caller can offer it elsewhere, and appends exactly one entry for one it takes. The usage
 * text is written out by hand, so a mode added to the table has to be added there too.
 */
#include "cli/PictureArguments.h"

#include <algorithm>

#include "cli/CliArguments.h"
#include "common/Convert.h"

namespace marvo::cli {

namespace {

struct TPictureOption {
  const char *Arg;
  const char *Engine;
  std::vector<std::string> Values;  // empty: a flag
  // Read only when Values is empty; the options with modes leave it "".
  const char *FlagValue;
};

const std::vector<TPictureOption> &PictureOptions() {
  static const std::vector<TPictureOption> options = {
      {"--deinterlace", "deint", {"auto", "bwdif", "yadif", "off"}, ""},
      {"--denoise", "vdenoise", {"light", "medium", "strong", "nlmeans", "off"}, ""},
      {"--deblock", "vdeblock", {}, "strong"},
      {"--sharpen", "vsharpen", {"light", "medium", "strong", "off"}, ""},
      {"--grayscale", "vgray", {}, "1"},
      {"--flip", "vflip", {"h", "v", "both", "off"}, ""},
  };
  return options;
}

}  // namespace

bool ParsePictureOption(const std::string &arg, const std::function<std::string()> &value,
                        std::vector<std::string> &engineOptions) {
  for (const TPictureOption &option : PictureOptions()) {
    if (arg != option.Arg) continue;
    if (option.Values.empty()) {
      engineOptions.push_back(std::string(option.Engine) + "=" + option.FlagValue);
      return true;
    }
    // Asked for only here, since a flag has returned above without touching `value`. The message
    // quotes the text as typed, while the comparison ignores case and outer blanks: " Light" for
    // --denoise gives "vdenoise=light".
    const std::string given = value();
    const std::string mode = LowerCase(Trim(given));
    if (std::find(option.Values.begin(), option.Values.end(), mode) == option.Values.end()) {
      std::string choices;
      for (const std::string &choice : option.Values) choices += (choices.empty() ? "" : ", ") + choice;
      throw ECliUsage("invalid " + arg + " '" + given + "': use one of " + choices);
    }
    // "off" is passed on like any other mode: "--flip off" adds "vflip=off" instead of adding
    // nothing.
    engineOptions.push_back(std::string(option.Engine) + "=" + mode);
    return true;
  }
  return false;
}

std::string PictureUsageText() {
  return "      --deinterlace MODE    auto (the pictures found interlaced), bwdif or\n"
         "                            yadif (every picture), off\n"
         "      --denoise MODE        light, medium, strong (hqdn3d), nlmeans (slow,\n"
         "                            for fine grain), off\n"
         "      --deblock             smooth the blocks of a heavily compressed source\n"
         "      --sharpen MODE        light, medium, strong (unsharp), off\n"
         "      --grayscale           make the picture black and white\n"
         "      --flip h|v|both       mirror left-right, upside down, or both (a 180\n"
         "                            degree turn), after the source's own turn\n";
}

}  // namespace marvo::cli
