#include "cli/SlurmCommand.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/AtomicFile.h"
#include "app/GlobalUnit.h"
#include "app/QueueFile.h"
#include "app/SlurmJobs.h"
#include "app/SourcePaths.h"
#include "cli/ChildProcess.h"
#include "cli/ConversionRun.h"
#include "cli/QueueCommand.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo::cli {

namespace {

// Fixed text: the program, the queue, the log folder and the two counts reach it as arguments,
// so no name is ever read by a shell. Slurm sets the two numbers of the task. A task converts the
// items from its index up to the group's size ($4), the last one at most the queue's last ($5);
// each item's result goes where SlurmTaskResult looks for it.
constexpr char TaskScript[] =
    "#!/bin/sh\n"
    "# A task of a marvoconv job array: converts the queue's items from the task's number on.\n"
    "first=$SLURM_ARRAY_TASK_ID\n"
    "last=$((first + $4 - 1))\n"
    "[ \"$last\" -le \"$5\" ] || last=$5\n"
    "exec \"$1\" --queue \"$2\" --item \"$first-$last\" --result-prefix \"$3/${SLURM_ARRAY_JOB_ID}_\"\n";
constexpr char LogFolderName[] = "slurm-logs";
// squeue is cheap; a coarser look would add its interval to every waited batch.
constexpr auto PollInterval = std::chrono::milliseconds(500);

std::string ThisProgram() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// A queue name in the output folder that no earlier submission used.
std::string NewQueueName(const std::string &folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string path = Format("%s/marvoconv-%s.marvoqueue", folder.c_str(), stamp);
  for (int n = 2; FileExists(path); ++n) path = Format("%s/marvoconv-%s-%d.marvoqueue", folder.c_str(), stamp, n);
  return path;
}

// sbatch reads its --output argument as a file name pattern: "%" starts a replacement ("%A",
// "%a"), "%%" is a "%" (a folder named "100%" would otherwise send the logs elsewhere, where
// --slurm-status never finds them). A backslash anywhere turns every replacement off and is itself
// dropped, so such a folder cannot hold per-task logs at all (Slurm 22.05, tried).
std::string SlurmFilePattern(const std::string &folder) {
  std::string pattern;
  for (char c : folder) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  return pattern;
}

bool SlurmCanName(const std::string &folder, std::FILE *err) {
  if (folder.find('\\') == std::string::npos) return true;
  std::fprintf(err,
               "marvoconv: Slurm cannot write the tasks' logs into %s: sbatch reads a backslash in a log path as "
               "an escape; choose an output folder without one\n",
               folder.c_str());
  return false;
}

std::string FirstLine(const std::string &text) {
  return Trim(text.substr(0, text.find('\n')));
}

// The tasks Slurm still holds; false with `error` when squeue cannot answer.
bool QueuedTasks(const std::string &job, std::map<int, std::string> &tasks, std::string &error) {
  const TProgramResult squeue = RunProgram({"squeue", "-h", "-r", "-j", job, "-o", "%K %T"});
  if (!squeue.Started) {
    error = "squeue cannot be run: " + squeue.Error;
    return false;
  }
  if (squeue.Status != 0) {
    // A job the controller has forgotten (ended a while ago) has no tasks left.
    if (squeue.Err.find("Invalid job id") != std::string::npos) {
      tasks.clear();
      return true;
    }
    error = "squeue failed: " + Trim(squeue.Err);
    return false;
  }
  tasks = ParseQueuedTasks(squeue.Out);
  return true;
}

std::string Indented(const std::string &text) {
  std::string result = "  ";
  for (char c : text) result += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return result;
}

// The sources of the queue's items, for the report; none when the queue cannot be read any more.
std::vector<std::string> SourcesOf(const std::string &queuePath) {
  std::vector<std::string> sources;
  try {
    for (const TlvFilesRecord &item : LoadQueue(queuePath).Items) sources.push_back(item.SourceFile);
  } catch (const std::exception &) {
  }
  return sources;
}

}  // namespace

int SubmitToSlurm(const TCliOptions &options, std::FILE *out, std::FILE *err) {
  const TQueueOptions &given = options.Queue;
  bool allFound = true;
  std::string queuePath;
  if (!given.Queue.empty()) {
    queuePath = AbsoluteSourcePath(given.Queue);
  } else {
    TQueue made = QueueOfArguments(options, err, allFound);
    if (!SlurmCanName(made.OutputFolder, err)) return ExitFailed;
    if (!DirectoryExists(made.OutputFolder) && !ForceDirectories(made.OutputFolder)) {
      std::fprintf(err, "marvoconv: cannot create the output folder %s\n", made.OutputFolder.c_str());
      return ExitFailed;
    }
    queuePath = given.SaveQueue.empty() ? NewQueueName(made.OutputFolder) : AbsoluteSourcePath(given.SaveQueue);
    SaveQueue(queuePath, made);
  }
  // Read back as every task will read it, so that a queue they cannot use is refused here.
  const TQueue queue = LoadQueue(queuePath);
  const std::string logs = queue.OutputFolder + "/" + LogFolderName;
  if (!SlurmCanName(logs, err)) return ExitFailed;
  if (!DirectoryExists(logs) && !ForceDirectories(logs)) {
    std::fprintf(err, "marvoconv: cannot create the log folder %s\n", logs.c_str());
    return ExitFailed;
  }
  const std::string script = logs + "/marvoconv-task.sh";
  const std::string program = ThisProgram();
  try {
    WriteFileAtomically(script, TaskScript);
  } catch (const std::exception &e) {
    std::fprintf(err, "marvoconv: %s\n", e.what());
    return ExitFailed;
  }
  const int items = static_cast<int>(queue.Items.size());
  const int perTask = given.ItemsPerTask;
  // Slurm's own step numbers the tasks 1, 1 + K, ...: each index is its group's first item.
  const std::string array = perTask > 1 ? Format("--array=1-%d:%d", items, perTask) : Format("--array=1-%d", items);
  std::vector<std::string> sbatch = {"sbatch", "--parsable", "--job-name=marvoconv", array,
                                     "--output=" + SlurmFilePattern(logs) + "/%A_%a.log"};
  // The user's options come after ours, so that theirs win (a job name, a partition, a time limit).
  for (const std::string &option : given.SlurmOptions) sbatch.push_back(option);
  for (const std::string &argument : {script, program, queuePath, logs, std::to_string(perTask), std::to_string(items)})
    sbatch.push_back(argument);
  const TProgramResult submitted = RunProgram(sbatch);
  if (!submitted.Started) {
    std::fprintf(err, "marvoconv: sbatch cannot be run (is Slurm installed?): %s\n", submitted.Error.c_str());
    return ExitFailed;
  }
  const std::string job = FirstLine(submitted.Out.substr(0, submitted.Out.find(';')));
  int number = 0;
  if (submitted.Status != 0 || !TryStrToInt(job, number)) {
    std::fprintf(err, "marvoconv: sbatch refused the job: %s\n", Trim(submitted.Err + submitted.Out).c_str());
    return ExitFailed;
  }
  TSlurmJobRecord record{queuePath, logs, items, perTask};
  try {
    SaveSlurmJobRecord(SlurmJobRecordPath(GlobalObject().SettingsFile(), job), record);
  } catch (const std::exception &e) {
    std::fprintf(err, "marvoconv: warning: --slurm-status will not know job %s: %s\n", job.c_str(), e.what());
  }
  std::fprintf(out, "%s\n", job.c_str());
  std::fflush(out);
  if (perTask > 1)
    std::fprintf(err, "marvoconv: job %s: %d items of %s, %d per task; logs in %s\n", job.c_str(), items,
                 queuePath.c_str(), perTask, logs.c_str());
  else
    std::fprintf(err, "marvoconv: job %s: %d items of %s; logs in %s\n", job.c_str(), items, queuePath.c_str(),
                 logs.c_str());
  if (given.Wait) {
    const int status = SlurmStatus(job, true, out, err);
    return allFound ? status : ExitFailed;
  }
  return allFound ? ExitOk : ExitFailed;
}

int SlurmStatus(const std::string &job, bool wait, std::FILE *out, std::FILE *err) {
  // Nothing of ours runs while we wait for the cluster: an interrupt simply ends the wait (the
  // program's own handlers only ask running conversions to stop).
  if (wait)
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
  TSlurmJobRecord record;
  try {
    record = LoadSlurmJobRecord(SlurmJobRecordPath(GlobalObject().SettingsFile(), job), job);
  } catch (const std::exception &e) {
    std::fprintf(err, "marvoconv: %s\n", e.what());
    return ExitFailed;
  }
  std::map<int, std::string> tasks;
  std::string error;
  while (true) {
    if (!QueuedTasks(job, tasks, error)) {
      std::fprintf(err, "marvoconv: %s\n", error.c_str());
      return ExitFailed;
    }
    if (!wait || tasks.empty()) break;
    std::this_thread::sleep_for(PollInterval);
  }
  const TSlurmJobStatus status = SlurmJobStatus(record, job, tasks);
  std::fprintf(out, "job %s: %d items: %d done, %d running, %d pending, %d failed\n", job.c_str(), status.Items,
               status.Done, status.Running, status.Pending, status.Failed);
  const std::vector<std::string> sources = SourcesOf(record.Queue);
  for (const auto &[item, message] : status.Failures) {
    const std::string source =
        static_cast<size_t>(item) <= sources.size() ? " " + sources[static_cast<size_t>(item - 1)] : std::string();
    std::fprintf(out, "item %d%s failed (log %s):\n%s\n", item, source.c_str(),
                 SlurmTaskLog(record.Logs, job, SlurmTaskOfItem(record, item)).c_str(), Indented(message).c_str());
  }
  return status.Failed > 0 ? ExitFailed : ExitOk;
}

}  // namespace marvo::cli
