#include "app/AboutContent.h"

#include "app/GlobalUnit.h"

namespace marvo {

TAboutContent AboutContent(const TGlobalObject &global) {
  return {global.MainCaption(), global.WebSite()};
}

}  // namespace marvo
