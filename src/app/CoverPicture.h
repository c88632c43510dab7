#pragma once

#include <string>

namespace marvo {

// The splash window's picture: "skin/videocover.jpg" of the data folder when that file exists,
// else empty, which means the built-in picture.
std::string CoverPictureFile(const std::string &dataFolder);

// Texts of the built-in picture: the program's name and its version.
struct TCoverTexts {
  std::string Title;
  std::string Version;
};
TCoverTexts CoverTexts(const std::string &appName, const std::string &appVersion);

}  // namespace marvo
