#pragma once

#include <cstdio>

#include "cli/CliArguments.h"

namespace marvo::cli {

// marvoconv --watch: converts the files that arrive in a folder with the run's profile, output
// folder and engine options until RequestWatchStop, then stops the running conversion (its output
// goes; the file is converted again by the next watch) and answers ExitOk, the watch's normal end.
// ExitFailed when the watch cannot start.
int RunWatch(const TCliOptions &options, std::FILE *out, std::FILE *err);
// From a signal handler.
void RequestWatchStop();

}  // namespace marvo::cli
