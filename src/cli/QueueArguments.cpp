#include "cli/QueueArguments.h"

#include "cli/CliArguments.h"

namespace marvo::cli {

namespace {

bool AllDigits(const std::string &text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string NonEmpty(const std::string &option, const std::string &text) {
  if (text.empty()) throw ECliUsage("option " + option + " needs a value");
  // One argument each: a line break would hide a second one in a file or a job script.
  if (text.find_first_of("\r\n") != std::string::npos) throw ECliUsage("invalid " + option + ": a line break in it");
  return text;
}

}  // namespace

bool ParseQueueOption(const std::string &arg, const std::function<std::string()> &value, TQueueOptions &queue) {
  if (arg == "--save-queue") {
    queue.SaveQueue = NonEmpty(arg, value());
  } else if (arg == "--queue") {
    queue.Queue = NonEmpty(arg, value());
  } else if (arg == "--item") {
    const std::string text = value();
    if (!AllDigits(text) || std::stoi(text) < 1)
      throw ECliUsage("invalid --item '" + text + "': use the item's number in the queue, from 1");
    queue.Item = std::stoi(text);
  } else {
    return false;
  }
  return true;
}

void CheckQueueOptions(TCliOptions &options) {
  TQueueOptions &queue = options.Queue;
  queue.AutoJobs = options.Jobs == 0;
  if (queue.Item > 0 && queue.Queue.empty()) throw ECliUsage("--item needs --queue FILE");
  if (!queue.Queue.empty()) {
    if (!options.Files.empty()) throw ECliUsage("--queue takes no files: the queue file names them");
    if (!queue.SaveQueue.empty()) throw ECliUsage("--save-queue cannot be used with --queue (copy the file instead)");
    // The queue holds the whole batch; a second source for any of it would be ambiguous.
    const bool conflicting = !options.Profile.empty() || !options.OutputFolder.empty() || !options.Extension.empty() ||
                             options.StartMs > 0 || options.LengthMs > 0 || options.HasCrop ||
                             !options.EngineOptions.empty() || options.TwoPass;
    if (conflicting)
      throw ECliUsage(
          "--queue takes the profile, output folder, trims, crops and engine options from the queue file; "
          "give only -j, -v and --item with it");
    return;
  }
  if (options.Files.empty()) throw ECliUsage("no files to convert (see --help)");
}

std::string QueueUsageText() {
  return "      --save-queue FILE     write the batch of the other arguments (files, profile with its\n"
         "                            settings, output folder, trims, crops) to a queue file and stop\n"
         "      --queue FILE          convert the batch of a queue file\n"
         "      --item N              with --queue: convert only its item N (from 1)\n";
}

}  // namespace marvo::cli
