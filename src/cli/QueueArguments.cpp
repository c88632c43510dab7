/*
 * Reads the options of queue files and Slurm runs in two stages. The first takes one argument at a
 * time and checks only that its value is well formed; the second runs once after all arguments are
 * read and checks which options may stand together. That split lets the options come in any order
 * on the command line. Both report a bad choice by throwing ECliUsage, and the second relies on
 * the values the first can leave behind, such as 0 for an item that was not given.
 */
#include "cli/QueueArguments.h"

#include "cli/CliArguments.h"

namespace marvo::cli {

namespace {

// At most nine digits, so the largest accepted number, 999999999, fits an int and std::stoi in
// Positive cannot throw. Signs, blanks and an empty text are refused.
bool AllDigits(const std::string &text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Passes the text through unchanged, so that it can be checked and stored in one expression.
std::string NonEmpty(const std::string &option, const std::string &text) {
  if (text.empty()) throw ECliUsage("option " + option + " needs a value");
  // One argument each: a line break would hide a second one in a file or a job script.
  if (text.find_first_of("\r\n") != std::string::npos) throw ECliUsage("invalid " + option + ": a line break in it");
  return text;
}

// A whole number from 1, or 0.
int Positive(const std::string &text) {
  // 0 doubles as the answer for text that is not a number, so callers refuse "abc", "0" and ""
  // with one comparison against 1.
  return AllDigits(text) ? std::stoi(text) : 0;
}

// Most clusters refuse arrays above a few thousand tasks; a group larger than that is a mistake.
constexpr int MaxItemsPerTask = 100000;

}  // namespace

bool ParseQueueOption(const std::string &arg, const std::function<std::string()> &value, TQueueOptions &queue) {
  if (arg == "--save-queue") {
    queue.SaveQueue = NonEmpty(arg, value());
  } else if (arg == "--queue") {
    queue.Queue = NonEmpty(arg, value());
  } else if (arg == "--item") {
    const std::string text = value();
    // Split at the first dash: "3-7" gives 3 and 7, and "4" gives 4 for both ends. "-5", "3-" and
    // "2-5-8" each leave a part that Positive turns into 0, which the test below refuses, as it
    // does the reversed "7-3".
    const size_t dash = text.find('-');
    const int first = Positive(text.substr(0, dash));
    const int last = dash == std::string::npos ? first : Positive(text.substr(dash + 1));
    if (first < 1 || last < first)
      throw ECliUsage("invalid --item '" + text +
                      "': use the item's number in the queue, from 1, or FIRST-LAST for several in turn");
    queue.Item = first;
    queue.LastItem = last;
  } else if (arg == "--result-file") {
    queue.ResultFile = NonEmpty(arg, value());
  } else if (arg == "--result-prefix") {
    queue.ResultPrefix = NonEmpty(arg, value());
  } else if (arg == "--slurm") {
    queue.Slurm = true;
  } else if (arg == "--slurm-opt") {
    queue.SlurmOptions.push_back(NonEmpty(arg, value()));
  } else if (arg == "--slurm-items-per-task") {
    const std::string text = value();
    queue.ItemsPerTask = Positive(text);
    if (queue.ItemsPerTask < 1 || queue.ItemsPerTask > MaxItemsPerTask)
      throw ECliUsage("invalid --slurm-items-per-task '" + text + "': use a number from 1");
  } else if (arg == "--slurm-status") {
    const std::string text = value();
    // Checked as digits but kept as text; an empty SlurmStatus means the option was not given.
    if (!AllDigits(text)) throw ECliUsage("invalid --slurm-status '" + text + "': use the job number sbatch gave");
    queue.SlurmStatus = text;
  } else if (arg == "--wait") {
    queue.Wait = true;
  } else {
    // Not a queue option: `queue` is untouched and `value` was not called.
    return false;
  }
  return true;
}

// The dependencies between options are checked first, then the kinds of run: a status query and a
// queue file each return after their own checks, and what remains must name files.
void CheckQueueOptions(TCliOptions &options) {
  TQueueOptions &queue = options.Queue;
  // Set ahead of the early returns below, so that it holds for a queue run too. ConvertQueue
  // replaces the 0 by a real job count once it knows how many items it will convert.
  queue.AutoJobs = options.Jobs == 0;
  // Item is above 0 exactly when --item was given, because ParseQueueOption refuses 0.
  if (queue.Item > 0 && queue.Queue.empty()) throw ECliUsage("--item needs --queue FILE");
  if (!queue.ResultFile.empty() && (queue.Queue.empty() || queue.Slurm))
    throw ECliUsage("--result-file needs --queue FILE (without --slurm)");
  // Testing Item is enough: the check above has already made sure that an item comes with a queue
  // file.
  if (!queue.ResultPrefix.empty() && queue.Item == 0) throw ECliUsage("--result-prefix needs --queue FILE --item N");
  if (!queue.SlurmOptions.empty() && !queue.Slurm) throw ECliUsage("--slurm-opt needs --slurm");
  // Compared with the default, so an explicit "--slurm-items-per-task 1" is accepted without
  // --slurm.
  if (queue.ItemsPerTask != 1 && !queue.Slurm) throw ECliUsage("--slurm-items-per-task needs --slurm");
  if (queue.Wait && !queue.Slurm && queue.SlurmStatus.empty())
    throw ECliUsage("--wait needs --slurm or --slurm-status JOB");
  if (!queue.SlurmStatus.empty()) {
    if (queue.Slurm || !queue.Queue.empty() || !queue.SaveQueue.empty() || !options.Files.empty())
      throw ECliUsage("--slurm-status takes a job number and nothing to convert");
    // A status query has no sources, so it must leave before the demand for files at the end.
    return;
  }
  if (!queue.Queue.empty()) {
    if (!options.Files.empty()) throw ECliUsage("--queue takes no files: the queue file names them");
    if (!queue.SaveQueue.empty()) throw ECliUsage("--save-queue cannot be used with --queue (copy the file instead)");
    if (queue.Slurm && queue.Item > 0) throw ECliUsage("--item cannot be used with --slurm: each task takes its own");
    // The queue holds the whole batch; a second source for any of it would be ambiguous.
    const bool conflicting = !options.Profile.empty() || !options.OutputFolder.empty() || !options.Extension.empty() ||
                             options.StartMs > 0 || options.LengthMs > 0 || options.HasCrop ||
                             !options.EngineOptions.empty() || options.TwoPass || options.Normalize ||
                             options.GainDb != 0;
    if (conflicting)
      throw ECliUsage(
          "--queue takes the profile, output folder, trims, crops and engine options from the queue file; "
          "give only -j, -v and --item with it");
    // The sources are in the queue file, so an empty file list is right here and must not reach
    // the last check.
    return;
  }
  if (options.Files.empty()) throw ECliUsage("no files to convert (see --help)");
}

// The default of 1 for --slurm-items-per-task is repeated from TQueueOptions and has to follow it.
std::string QueueUsageText() {
  return "      --save-queue FILE     write the batch of the other arguments (files,\n"
         "                            profile with its settings, output folder, trims,\n"
         "                            crops) to a queue file and stop\n"
         "      --queue FILE          convert the batch of a queue file\n"
         "      --item N|FIRST-LAST   with --queue: convert only its item N (from 1), or\n"
         "                            the items FIRST to LAST one after the other\n"
         "      --result-file FILE    with --queue: write the exit status there (for job\n"
         "                            arrays)\n"
         "      --result-prefix P     with --item: write each item N's exit status and\n"
         "                            output to P<N>.result, and skip an item that such a\n"
         "                            file says is done\n"
         "      --slurm               submit the batch (--queue FILE, or files that are\n"
         "                            first saved as a queue in the output folder) to\n"
         "                            Slurm as one job array\n"
         "      --slurm-opt OPTION    an sbatch option for --slurm, one argument each\n"
         "                            (repeatable), e.g. --slurm-opt=--partition=video\n"
         "      --slurm-items-per-task K\n"
         "                            with --slurm: each array task converts K items in\n"
         "                            turn (default 1); for items of a few seconds' work\n"
         "                            each\n"
         "      --slurm-status JOB    items done, running, pending and failed of a\n"
         "                            submitted batch, with the failures' messages from\n"
         "                            their logs\n"
         "      --wait                with --slurm or --slurm-status: until every item\n"
         "                            has ended\n";
}

}  // namespace marvo::cli
