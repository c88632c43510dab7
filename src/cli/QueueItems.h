#pragma once

#include <cstdio>

#include "app/QueueFile.h"
#include "cli/CliArguments.h"

namespace marvo::cli {

// marvoconv --queue FILE --item N|FIRST-LAST [--result-prefix P]: converts the items one after the
// other, each on its own (its own output claim, result and report), under a heading line on
// standard error that tells whose lines follow. With a result prefix each item's exit status and
// output go to its result file, and an item such a file says is done (its output still there) is
// skipped: a task of a job array run again converts only what is left. Answers ExitOk when every
// item converted, ExitInterrupted when stopped (the items after it are left alone).
int ConvertQueueItems(const TQueue &queue, const TCliOptions &options, std::FILE *out, std::FILE *err);

}  // namespace marvo::cli
