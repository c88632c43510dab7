#pragma once

#include <cstdio>
#include <string>

#include "cli/CliArguments.h"

namespace marvo::cli {

// marvoconv --slurm: hands the batch (--queue FILE, or the files of the command line, first saved
// as a queue in the output folder) to Slurm as one job array, a task per item or per group of
// --slurm-items-per-task items, each running "marvoconv --queue FILE --item FIRST-LAST". Prints
// the job number. With --wait, waits for the job and
// answers as SlurmStatus does.
int SubmitToSlurm(const TCliOptions &options, std::FILE *out, std::FILE *err);

// marvoconv --slurm-status JOB [--wait]: items done, running, pending and failed, and each
// failure's messages. 0 when nothing failed, 1 otherwise.
int SlurmStatus(const std::string &job, bool wait, std::FILE *out, std::FILE *err);

}  // namespace marvo::cli
