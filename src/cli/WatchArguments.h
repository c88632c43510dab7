#pragma once

#include <functional>
#include <string>

namespace marvo::cli {

// The options of a watch folder run (marvoconv --watch DIR).
struct TCliWatch {
  std::string Folder;  // empty: no watch
  bool Recursive = false;
  std::string DoneFolder;
  int SettleMs = 5000;
  int RescanMs = 30000;
  bool Given = false;  // any watch option was given
};

// Takes `arg` when it is a watch option, reading its value through `value`; false otherwise.
// Throws ECliUsage for a bad value.
bool ParseWatchOption(const std::string &arg, const std::function<std::string()> &value, TCliWatch &watch);
// Checks a whole command line's watch options once parsing is done; true when it is a watch run.
bool CheckWatchOptions(const TCliWatch &watch, bool hasFiles);
// The watch part of the usage text.
std::string WatchUsageText();

}  // namespace marvo::cli
