/*
 * Keeps what is needed to tell the state of a Slurm array job from files, and works that state out
 * item by item. A record saved at one time is loaded later by job number, and SlurmJobStatus then
 * combines it with the parsed squeue output, the items' result files and the tasks' logs. Result
 * files and log headings are both written and read here, so each writer and its reader must change
 * together. Nothing is held in memory between calls: the shared state is the files, found by names
 * built from the log folder, the job and an item or task number.
 */
#include "app/SlurmJobs.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/AtomicFile.h"
#include "app/IniFile.h"
#include "app/SettingsPlace.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char JobSection[] = "job";
constexpr char ResultSection[] = "result";
// A log of any length is read for its error lines; the messages shown are kept short.
constexpr size_t MaxMessage = 2000;

// ItemHeading writes this start and ItemOfHeading looks for it, so a changed text leaves the
// headings in existing logs unrecognised.
constexpr char HeadingStart[] = "--- item ";

// Requeued and held tasks count as waiting because they have yet to start again. A state not
// listed here, such as RUNNING or COMPLETING, is taken by SlurmJobStatus as a started task.
bool IsPending(const std::string &state) {
  return state == "PENDING" || state == "REQUEUED" || state == "REQUEUE_HOLD" || state == "REQUEUE_FED" ||
         state == "RESV_DEL_HOLD";
}

bool IsSlurmError(const std::string &line) {
  return line.find("slurmstepd: error:") != std::string::npos;
}

// The log's lines without blank ones; a live progress line ends in carriage returns and only its
// last state counts.
std::vector<std::string> LogLines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A line "10%\r50%\rdone" is cut to "done", the text after its last carriage return.
    if (const size_t cr = line.find_last_of('\r'); cr != std::string::npos) line = line.substr(cr + 1);
    line = Trim(line);
    if (!line.empty()) result.push_back(line);
  }
  return result;
}

// The error lines among `lines`, else the last line, else `empty`.
std::string FailureOfLines(const std::vector<std::string> &lines, const std::string &empty) {
  std::string errors;
  for (const std::string &line : lines)
    if (line.rfind("marvoconv: ", 0) == 0 || IsSlurmError(line)) errors += (errors.empty() ? "" : "\n") + line;
  // Error lines win over the last line even when other output follows them; `empty` is used just
  // when there are no lines at all.
  std::string message = !errors.empty() ? errors : lines.empty() ? empty : lines.back();
  if (message.size() > MaxMessage) message = message.substr(0, MaxMessage) + "...";
  return message;
}

}  // namespace

int SlurmTaskOfItem(const TSlurmJobRecord &record, int item) {
  // A group size below 1 counts as 1, which also keeps the division from dividing by zero.
  const int k = record.ItemsPerTask > 1 ? record.ItemsPerTask : 1;
  // The integer division drops the position within the group: with 4 items per task, item 6 gives
  // 5 / 4 * 4 + 1 = 5, the task that takes items 5 to 8.
  return (item - 1) / k * k + 1;
}

std::string ItemHeading(int item, int items, const std::string &source) {
  return Format("%s%d of %d: %s", HeadingStart, item, items, source.c_str());
}

int ItemOfHeading(const std::string &line) {
  if (line.rfind(HeadingStart, 0) != 0) return 0;
  // sizeof counts the terminating null of the array, hence the 1 taken off. "--- item 3 of 10:
  // a.mkv" leaves "3 of 10: a.mkv", and the text up to the first space gives 3.
  const std::string rest = line.substr(sizeof HeadingStart - 1);
  int item = 0;
  return TryStrToInt(rest.substr(0, rest.find(' ')), item) && item > 0 ? item : 0;
}

std::string SlurmJobRecordPath(const std::string &settingsFile, const std::string &job) {
  const std::string path = StateFolderFor(settingsFile) + "slurm/" + job + ".ini";
  // Earlier versions kept the records beside the settings: such a record moves over when its job
  // is first asked about, so it is read there once.
  const std::string earlier = ExtractFilePath(settingsFile) + "slurm/" + job + ".ini";
  // The tests run in this order so that a record already at the new place is not overwritten, and
  // the new folder is made just when there is a record to move.
  if (earlier != path && !FileExists(path) && FileExists(earlier) && ForceDirectories(ExtractFilePath(path)))
    std::rename(earlier.c_str(), path.c_str());
  // The files are looked at again because the move may have failed. When neither exists the new
  // place is returned, so a first save goes there.
  return FileExists(path) || !FileExists(earlier) ? path : earlier;
}

void SaveSlurmJobRecord(const std::string &path, const TSlurmJobRecord &record) {
  TIniDocument doc;
  doc.WriteString(JobSection, "Queue", record.Queue);
  doc.WriteString(JobSection, "Logs", record.Logs);
  doc.WriteInteger(JobSection, "Items", record.Items);
  doc.WriteInteger(JobSection, "ItemsPerTask", record.ItemsPerTask);
  WriteFileAtomically(path, doc.Text() + "\n");
}

TSlurmJobRecord LoadSlurmJobRecord(const std::string &path, const std::string &job) {
  const auto text = ReadWholeFile(path);
  if (!text) throw std::runtime_error("job " + job + " was not submitted by marvoconv --slurm here (no " + path + ")");
  const TIniDocument doc = TIniDocument::Parse(*text);
  TSlurmJobRecord record;
  record.Queue = doc.ReadString(JobSection, "Queue", "");
  record.Logs = doc.ReadString(JobSection, "Logs", "");
  record.Items = doc.ReadInteger(JobSection, "Items", 0);
  // A record without this key loads as one item per task, while a stored zero or negative number
  // is refused below.
  record.ItemsPerTask = doc.ReadInteger(JobSection, "ItemsPerTask", 1);
  // With no items SlurmJobStatus would count nothing and the job would look ended, so such a
  // record is refused. An empty Queue is let through.
  if (record.Logs.empty() || record.Items <= 0 || record.ItemsPerTask <= 0)
    throw std::runtime_error("the record " + path + " of job " + job + " is damaged");
  return record;
}

// Logs go by task and results by item: with 4 items per task, items 5 to 8 of job 812 share
// 812_5.log but have 812_5.result to 812_8.result.
std::string SlurmTaskLog(const std::string &logs, const std::string &job, int task) {
  return Format("%s/%s_%d.log", logs.c_str(), job.c_str(), task);
}

std::string SlurmTaskResult(const std::string &logs, const std::string &job, int item) {
  return ItemResultFile(logs + "/" + job + "_", item);
}

std::string ItemResultFile(const std::string &prefix, int item) {
  return Format("%s%d.result", prefix.c_str(), item);
}

void WriteRunResult(const std::string &path, int status, const std::string &output) {
  try {
    TIniDocument doc;
    doc.WriteInteger(ResultSection, "Status", status);
    if (!output.empty()) doc.WriteString(ResultSection, "Output", output);
    WriteFileAtomically(path, doc.Text() + "\n");
  } catch (const std::exception &) {
    // Told as a task that ended without a result.
  }
}

bool ReadRunResult(const std::string &path, TRunResult &result) {
  const auto text = ReadWholeFile(path);
  if (!text) return false;
  const TIniDocument doc = TIniDocument::Parse(*text);
  // A result file without a status reads as -1, which counts as a failure because just 0 means
  // done.
  result.Status = doc.ReadInteger(ResultSection, "Status", -1);
  result.Output = doc.ReadString(ResultSection, "Output", "");
  return true;
}

std::map<int, std::string> ParseQueuedTasks(const std::string &squeueOutput) {
  std::map<int, std::string> tasks;
  std::istringstream lines(squeueOutput);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, state;
    int item = 0;
    // The key is the array index, which is a task's first item, so other items must be looked up
    // through SlurmTaskOfItem. If an index appears twice, the later line wins.
    if (fields >> index >> state && TryStrToInt(index, item) && item > 0) tasks[item] = state;
  }
  return tasks;
}

std::string FailureOfLog(const std::string &logPath, int item) {
  const auto text = ReadWholeFile(logPath);
  if (!text) return "no log (" + logPath + ")";
  const std::vector<std::string> lines = LogLines(*text);
  const std::string empty = "its log is empty (" + logPath + ")";
  bool headings = false, reached = false;
  std::vector<std::string> own;
  // Zero means that no heading has been met yet.
  int current = 0;
  for (const std::string &line : lines) {
    if (const int heading = ItemOfHeading(line); heading > 0) {
      headings = true;
      current = heading;
      reached = reached || heading == item;
    } else if (current == item || current == 0) {
      // Lines before the first heading were written for the whole task.
      own.push_back(line);
    }
  }
  // Without headings the lines cannot be told apart by item, so the whole log is used.
  if (item == 0 || !headings) return FailureOfLines(lines, empty);
  if (reached) return FailureOfLines(own, "its part of the log is empty (" + logPath + ")");
  // The task ended before this item's turn: Slurm's own lines say why, if anything does.
  std::vector<std::string> slurm;
  // The whole log is searched, since the message that explains the end stands under the heading of
  // an earlier item.
  for (const std::string &line : lines)
    if (IsSlurmError(line)) slurm.push_back(line);
  return "its task ended before its turn" + (slurm.empty() ? std::string() : ": " + FailureOfLines(slurm, ""));
}

TSlurmJobStatus SlurmJobStatus(const TSlurmJobRecord &record, const std::string &job,
                               const std::map<int, std::string> &queued) {
  TSlurmJobStatus status;
  status.Items = record.Items;
  int runningTask = 0;  // the task whose running item was counted
  // Each item adds to exactly one of the four counters, so together they equal Items.
  for (int item = 1; item <= record.Items; ++item) {
    const int task = SlurmTaskOfItem(record, item);
    TRunResult result;
    const bool hasResult = ReadRunResult(SlurmTaskResult(record.Logs, job, item), result);
    const std::string log = SlurmTaskLog(record.Logs, job, task);
    if (hasResult && result.Status == 0) {
      ++status.Done;
      continue;
    }
    if (const auto held = queued.find(task); held != queued.end()) {
      // An item of a waiting task is pending even if it has a failed result, since the task will
      // run again.
      if (IsPending(held->second)) {
        ++status.Pending;
        continue;
      }
      if (!hasResult) {
        // Items of a task follow one another, so remembering one task is enough. If task 1 holds
        // items 1 to 3 and item 1 is done, item 2 counts as running and item 3, finding
        // runningTask already 1, as pending.
        ++(runningTask == task ? status.Pending : status.Running);
        runningTask = task;
        continue;
      }
    }
    // Reached when Slurm no longer holds the task, or when a started task has already left a
    // nonzero status for this item.
    ++status.Failed;
    status.Failures[item] =
        hasResult ? FailureOfLog(log, item)
                  : "ended without a result (killed, out of time or its node lost): " + FailureOfLog(log, item);
  }
  return status;
}

}  // namespace marvo
