#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/WatchRules.h"

namespace marvo {

// One look at a watched folder: its regular files that the rules consider, and the folders the
// look went through (the watched one first), which a change notifier watches.
struct TWatchScan {
  std::vector<TWatchedFile> Files;
  std::vector<std::string> Folders;
  // Device and inode of each of Folders: a folder removed and made again under its name is another
  // folder, whose notices must be asked for afresh.
  std::vector<std::pair<uint64_t, uint64_t>> FolderIds;
  bool FolderMissing = false;  // the watched folder itself cannot be read
};

// Subfolders are entered only for a recursive watch, and only where the rules enter them; links
// to folders are not followed (no loops, no escape from the watched tree). A file beside which a
// live run holds an output claim is an output being finished and is left out.
TWatchScan ScanWatchFolder(const TWatchRules &rules);

// Moves a converted original into `doneFolder` under its own name, or "<name> (N).<ext>" when
// that is taken: a file there is never replaced. Works across file systems (copy, then remove).
// Answers the new path, or empty with `error` set.
std::string MoveToDoneFolder(const std::string &path, const std::string &doneFolder, std::string &error);

}  // namespace marvo
