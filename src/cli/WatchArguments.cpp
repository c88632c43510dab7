/*
 * Reads the watch folder options into a TCliWatch and then checks them as a group.
 * ParseWatchOption sees one argument at a time and cannot judge combinations, because --settle may
 * come before --watch; CheckWatchOptions does that and so has to run after the last argument.
 * Times are typed in seconds and kept in milliseconds.
 */
#include "cli/WatchArguments.h"

#include <cmath>
#include <cstdlib>

#include "cli/CliArguments.h"

namespace marvo::cli {

namespace {

// Seconds with an optional fraction ("2", "0.5"), from `least` up to a day, as milliseconds.
int ParseSeconds(const std::string &option, const std::string &text, double least) {
  // Stays null when the text is empty or holds anything but digits and dots. This keeps signs,
  // exponents, "inf" and hexadecimal away from strtod, which would accept them.
  char *end = nullptr;
  const double seconds =
      text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ? -1 : std::strtod(text.c_str(), &end);
  // `end` is tested for null before it is read. "1.2.3" fails because strtod stops at the second
  // dot, and a lone "." because nothing is converted.
  if (!end || *end != '\0' || !(seconds >= least) || seconds > 86400)
    throw ECliUsage("invalid " + option + " '" + text + "': use a number of seconds from " + (least > 0 ? "0.1" : "0") +
                    " to 86400");
  // Rounds to the nearest millisecond: "0.5" gives 500 and "0.0004" gives 0. The largest value,
  // 86400000, fits an int.
  return static_cast<int>(std::lround(seconds * 1000));
}

}  // namespace

bool ParseWatchOption(const std::string &arg, const std::function<std::string()> &value, TCliWatch &watch) {
  if (arg == "--watch") {
    watch.Folder = value();
    if (watch.Folder.empty()) throw ECliUsage("option --watch needs a folder");
  } else if (arg == "--recursive") {
    watch.Recursive = true;
  } else if (arg == "--done-folder") {
    watch.DoneFolder = value();
    if (watch.DoneFolder.empty()) throw ECliUsage("option --done-folder needs a folder");
  } else if (arg == "--settle") {
    watch.SettleMs = ParseSeconds(arg, value(), 0);
  } else if (arg == "--rescan") {
    // Unlike --settle, which accepts 0, the rescan time starts at 0.1 s, so the interval is at
    // least 100 ms.
    watch.RescanMs = ParseSeconds(arg, value(), 0.1);
  } else {
    return false;
  }
  watch.Given = true;
  return true;
}

bool CheckWatchOptions(const TCliWatch &watch, bool hasFiles) {
  if (!watch.Given) return false;
  // --watch itself refuses an empty name, so an empty folder here means that only its companion
  // options were given.
  if (watch.Folder.empty()) throw ECliUsage("--recursive, --done-folder, --settle and --rescan belong to --watch DIR");
  if (hasFiles) throw ECliUsage("--watch takes its files from the folder; name no files to convert");
  return true;
}

std::string WatchUsageText() {
  return "      --watch DIR           convert each file that arrives in DIR, once it has\n"
         "                            kept its size for the settle time, until SIGINT or\n"
         "                            SIGTERM\n"
         "      --recursive           also watch DIR's subfolders\n"
         "      --done-folder DIR     move each converted original into DIR (never\n"
         "                            replacing a file)\n"
         "      --settle SECONDS      how long a file must stay unchanged (default 5)\n"
         "      --rescan SECONDS      look at the whole folder this often, for network\n"
         "                            folders that send no change notices (default 30)\n";
}

}  // namespace marvo::cli
