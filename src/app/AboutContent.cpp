/*
 * Joins the program's caption with the web site found in the help links.
 */
#include "app/AboutContent.h"

#include "app/GlobalUnit.h"
#include "app/HelpLinks.h"

namespace marvo {

TAboutContent AboutContent(const TGlobalObject &global) {
  return {global.MainCaption(), ReadHelpLinks(global, ManualFile()).WebSite};
}

}  // namespace marvo
