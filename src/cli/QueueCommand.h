#pragma once

#include <cstdio>
#include <string>

#include "app/QueueFile.h"
#include "cli/CliArguments.h"

namespace marvo::cli {

// Runs a command line with queue options (see TQueueOptions): saves a queue, converts one (or one
// of its items), or hands it to Slurm. Answers the exit status.
int RunQueueCommand(const TCliOptions &options, std::FILE *out, std::FILE *err);

// The batch of a plain command line (files, profile, folder, trims, crops, engine options) as a
// queue. Files that do not exist are named on `err` and left out. Throws ECliUsage for a profile
// that does not exist, EQueueFileError when nothing is left to save.
TQueue QueueOfArguments(const TCliOptions &options, std::FILE *err, bool &allFound);

// Converts the queue's items (all, or only `item` from 1) as marvoconv converts files, with the
// queue's profile choices, folder and priority; the user's settings are neither read nor changed.
// `outputs`, when given, receives the outputs made.
int ConvertQueue(const TQueue &queue, int item, const TCliOptions &options, std::FILE *out, std::FILE *err,
                 std::vector<std::string> *outputs = nullptr);

}  // namespace marvo::cli
