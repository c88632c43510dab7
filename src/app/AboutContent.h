#pragma once

#include <string>

namespace marvo {

class TGlobalObject;

// What the about box shows: the name followed by the version, and the web site it links to (empty:
// no link).
struct TAboutContent {
  std::string NameVersion;
  std::string Link;
};

TAboutContent AboutContent(const TGlobalObject &global);

}  // namespace marvo
