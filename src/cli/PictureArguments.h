#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvo::cli {

// Takes `arg` when it is one of the picture filter options (--deinterlace, --denoise, --deblock,
// --sharpen, --grayscale, --flip), reading its value through `value`, and adds the engine option it
// stands for to `engineOptions` (applied after the profile, in command-line order); false
// otherwise. Throws ECliUsage for a value the option does not take.
bool ParsePictureOption(const std::string &arg, const std::function<std::string()> &value,
                        std::vector<std::string> &engineOptions);
// The picture part of the usage text.
std::string PictureUsageText();

}  // namespace marvo::cli
