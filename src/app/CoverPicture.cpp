#include "app/CoverPicture.h"

#include "common/Paths.h"

namespace marvo {

std::string CoverPictureFile(const std::string &dataFolder) {
  const std::string file = IncludeTrailingPathDelimiter(dataFolder) + "skin/videocover.jpg";
  return FileExists(file) ? file : std::string();
}

TCoverTexts CoverTexts(const std::string &appName, const std::string &appVersion) {
  // The version text carries blanks on both sides for the caption; the picture shows it bare.
  const size_t first = appVersion.find_first_not_of(' ');
  const size_t last = appVersion.find_last_not_of(' ');
  return {appName, first == std::string::npos ? std::string() : appVersion.substr(first, last - first + 1)};
}

}  // namespace marvo
