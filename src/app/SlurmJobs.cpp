#include "app/SlurmJobs.h"

#include <sstream>
#include <stdexcept>

#include "app/AtomicFile.h"
#include "app/IniFile.h"
#include "common/Convert.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char JobSection[] = "job";
constexpr char ResultSection[] = "result";
// A log of any length is read for its error lines; the messages shown are kept short.
constexpr size_t MaxMessage = 2000;

bool IsPending(const std::string &state) {
  return state == "PENDING" || state == "REQUEUED" || state == "REQUEUE_HOLD" || state == "REQUEUE_FED" ||
         state == "RESV_DEL_HOLD";
}

}  // namespace

std::string SlurmJobRecordPath(const std::string &settingsFile, const std::string &job) {
  return ExtractFilePath(settingsFile) + "slurm/" + job + ".ini";
}

void SaveSlurmJobRecord(const std::string &path, const TSlurmJobRecord &record) {
  TIniDocument doc;
  doc.WriteString(JobSection, "Queue", record.Queue);
  doc.WriteString(JobSection, "Logs", record.Logs);
  doc.WriteInteger(JobSection, "Items", record.Items);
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
  if (record.Logs.empty() || record.Items <= 0)
    throw std::runtime_error("the record " + path + " of job " + job + " is damaged");
  return record;
}

std::string SlurmTaskLog(const std::string &logs, const std::string &job, int item) {
  return Format("%s/%s_%d.log", logs.c_str(), job.c_str(), item);
}

std::string SlurmTaskResult(const std::string &logs, const std::string &job, int item) {
  return Format("%s/%s_%d.result", logs.c_str(), job.c_str(), item);
}

void WriteRunResult(const std::string &path, int status) {
  try {
    TIniDocument doc;
    doc.WriteInteger(ResultSection, "Status", status);
    WriteFileAtomically(path, doc.Text() + "\n");
  } catch (const std::exception &) {
    // Told as a task that ended without a result.
  }
}

std::map<int, std::string> ParseQueuedTasks(const std::string &squeueOutput) {
  std::map<int, std::string> tasks;
  std::istringstream lines(squeueOutput);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, state;
    int item = 0;
    if (fields >> index >> state && TryStrToInt(index, item) && item > 0) tasks[item] = state;
  }
  return tasks;
}

std::string FailureOfLog(const std::string &logPath) {
  const auto text = ReadWholeFile(logPath);
  if (!text) return "no log (" + logPath + ")";
  std::istringstream lines(*text);
  std::string line, errors, last;
  while (std::getline(lines, line)) {
    // A live progress line ends in carriage returns; only its last state counts.
    if (const size_t cr = line.find_last_of('\r'); cr != std::string::npos) line = line.substr(cr + 1);
    line = Trim(line);
    if (line.empty()) continue;
    last = line;
    if (line.rfind("marvoconv: ", 0) == 0 || line.rfind("slurmstepd: error:", 0) == 0 ||
        line.find("slurmstepd: error:") != std::string::npos)
      errors += (errors.empty() ? "" : "\n") + line;
  }
  std::string message = errors.empty() ? (last.empty() ? "its log is empty (" + logPath + ")" : last) : errors;
  if (message.size() > MaxMessage) message = message.substr(0, MaxMessage) + "...";
  return message;
}

TSlurmJobStatus SlurmJobStatus(const TSlurmJobRecord &record, const std::string &job,
                               const std::map<int, std::string> &queued) {
  TSlurmJobStatus status;
  status.Items = record.Items;
  for (int item = 1; item <= record.Items; ++item) {
    if (const auto held = queued.find(item); held != queued.end()) {
      ++(IsPending(held->second) ? status.Pending : status.Running);
      continue;
    }
    const auto text = ReadWholeFile(SlurmTaskResult(record.Logs, job, item));
    const std::string log = SlurmTaskLog(record.Logs, job, item);
    if (!text) {
      ++status.Failed;
      status.Failures[item] = "ended without a result (killed, out of time or its node lost): " + FailureOfLog(log);
      continue;
    }
    const int exit = TIniDocument::Parse(*text).ReadInteger(ResultSection, "Status", -1);
    if (exit == 0) {
      ++status.Done;
    } else {
      ++status.Failed;
      status.Failures[item] = FailureOfLog(log);
    }
  }
  return status;
}

}  // namespace marvo
