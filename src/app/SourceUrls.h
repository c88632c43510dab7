#pragma once

// Names of sources as file managers and desktops pass them: "file:///home/me/My%20clip.webm" on a
// command line, over the hand-over to the running window or in a drop, beside plain paths.

#include <string>
#include <vector>

namespace marvo {

// True when `name` starts with a URL scheme ("file:", "https:", "smb:"), as no path does.
bool IsUrlName(const std::string &name);

// The local path of a "file:" URL, percent-decoded ("file:///a%20b" and "file://localhost/a%20b"
// give "/a b"); empty when `name` is no such URL, names another host, or decodes to a NUL.
std::string LocalPathOfFileUrl(const std::string &name);

// Paths and file URLs as one list of paths, in order; every other URL (and a file URL that names
// no local file) is refused and kept, as given, for the message.
struct TSourceNames {
  std::vector<std::string> Paths;
  std::vector<std::string> Refused;
};
TSourceNames SourceNamesFrom(const std::vector<std::string> &names);

}  // namespace marvo
