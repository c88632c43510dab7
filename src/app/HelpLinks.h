#pragma once

#include <string>

namespace marvo {

class TGlobalObject;

// Where the Help menu and the about box lead. The release has no web addresses of its own: the
// help opens the manual installed with the program, and the web site and support entries stay
// hidden until an address is set in the settings file ([settings] HelpPage, WebSite, SupportPage),
// where a distributor or the user may put one. A set address wins over the release's.
struct THelpLinks {
  std::string HelpPage;     // an address that replaces the manual; empty for the manual
  std::string Manual;       // the installed manual's path; empty when it is not there
  std::string WebSite;      // empty: no entry
  std::string SupportPage;  // empty: no entry
};

// The user manual installed with the program: docs/manual.md in the data folder (common/Paths.h),
// with its picture beside it.
std::string ManualFile();

// Read from the settings file at every call (settings are never cached); `manualFile` is where the
// manual is looked for.
THelpLinks ReadHelpLinks(const TGlobalObject &global, const std::string &manualFile);

}  // namespace marvo
