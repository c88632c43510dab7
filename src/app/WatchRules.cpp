/*
 * Decides which files of a watched folder are due for conversion, and keeps the outcomes as text
 * in a state file. Observe takes a listing and returns the files that have settled; the caller
 * marks each with Begin and ends it with Record, or with Postpone to have it tried again after a
 * pause. Restore feeds in records from an earlier run, so that unchanged files are not taken
 * again. Paths are the keys throughout, and the time comes from the caller, so all times passed in
 * must be from the same clock.
 */
#include "app/WatchRules.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "app/AtomicFile.h"

namespace marvo {

namespace {

constexpr char StateVersionLine[] = "# marvo watch state 1";
// The leading dot matters: Considers passes over hidden names, so the state file is never taken
// for an arrival.
constexpr char StateFileName[] = ".marvowatch";
constexpr int FirstRetryPauseMs = 2000;
constexpr int LongestRetryPauseMs = 5 * 60 * 1000;

std::string BaseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// File names may contain tabs and line breaks, which separate the fields and records of the state
// file. The backslash is escaped too, so that Unescape can restore the text exactly.
std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end stands for itself; before a character other than t, n or r it is
    // dropped and that character kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Empty fields are kept, so "a\t\tb" gives three and an empty line gives one; ParseWatchState
// relies on the count.
std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool ParseNumber(const std::string &text, int64_t &value) {
  // strtoll alone would also take leading blanks and a plus sign. The check of `end` below then
  // refuses a misplaced minus, as in "1-2".
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  char *end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

TWatchRules::TWatchRules(TWatchSettings settings) : FSettings(std::move(settings)) {}

// The comparison is of text alone, and the '/' after the prefix keeps "/videos2" from counting as
// under "/videos". An unset folder holds nothing.
bool TWatchRules::Under(const std::string &path, const std::string &folder) const {
  if (folder.empty()) return false;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool TWatchRules::EntersFolder(const std::string &folder) const {
  if (BaseName(folder).rfind('.', 0) == 0) return false;
  // Outputs and moved originals are the watch's own files, never new arrivals. Only an own folder
  // inside the watched tree can hold them; one above it (outputs into "/videos" of "/videos/in")
  // holds every watched folder and must shut none out.
  for (const std::string *own : {&FSettings.OutputFolder, &FSettings.DoneFolder})
    if (*own != FSettings.Folder && Under(*own, FSettings.Folder) && Under(folder, *own)) return false;
  return true;
}

bool TWatchRules::Considers(const std::string &path) const {
  // Hidden names hold the converter's partial outputs and claims and the state file.
  if (BaseName(path).rfind('.', 0) == 0) return false;
  // Outputs may land in the watched folder itself, which EntersFolder does not shut out, so they
  // are recognised by path here.
  return FOutputs.count(path) == 0;
}

// A failed file counts as recorded too and is not tried again until its size or time changes. A
// new file under an old name differs in one of them and is taken as an arrival.
bool TWatchRules::Recorded(const TWatchedFile &file) const {
  const auto found = FRecords.find(file.Path);
  return found != FRecords.end() && found->second.Size == file.Size && found->second.MTimeNs == file.MTimeNs;
}

// `files` must be the full listing, because a path missing from it loses its settling time. With
// SettleMs 5000, a file first seen at 0 and found grown at 3000 is ready at 8000 if it then stays
// the same.
std::vector<TWatchedFile> TWatchRules::Observe(const std::vector<TWatchedFile> &files, int64_t nowMs) {
  std::map<std::string, TSeen> seen;
  std::vector<TWatchedFile> ready;
  for (const TWatchedFile &file : files) {
    if (!Considers(file.Path) || Recorded(file)) continue;
    TSeen now{file.Size, file.MTimeNs, nowMs};
    const auto before = FSeen.find(file.Path);
    if (before != FSeen.end() && before->second.Size == file.Size && before->second.MTimeNs == file.MTimeNs)
      now.SinceMs = before->second.SinceMs;
    // Busy and paused files are noted as well, so their settling time goes on counting.
    seen[file.Path] = now;
    const auto retry = FRetries.find(file.Path);
    const bool paused = retry != FRetries.end() && nowMs < retry->second.AtMs;
    if (FBusy.count(file.Path) == 0 && !paused && nowMs - now.SinceMs >= FSettings.SettleMs) ready.push_back(file);
  }
  // A file that went away starts afresh when it comes back.
  FSeen = std::move(seen);
  std::sort(ready.begin(), ready.end(), [](const TWatchedFile &a, const TWatchedFile &b) { return a.Path < b.Path; });
  return ready;
}

bool TWatchRules::Settling() const {
  return std::any_of(FSeen.begin(), FSeen.end(), [&](const auto &entry) { return FBusy.count(entry.first) == 0; });
}

// A file is due when it has both settled and served its retry pause, hence the later of the two
// times. The answer may lie in the past for a file that is ready but not begun, and is empty when
// nothing waits.
std::optional<int64_t> TWatchRules::NextReadyAt() const {
  std::optional<int64_t> next;
  for (const auto &[path, seen] : FSeen) {
    if (FBusy.count(path)) continue;
    int64_t at = seen.SinceMs + FSettings.SettleMs;
    if (const auto retry = FRetries.find(path); retry != FRetries.end()) at = std::max(at, retry->second.AtMs);
    if (!next || at < *next) next = at;
  }
  return next;
}

// Observe withholds the path until Record or Postpone releases it, so one of them must follow.
void TWatchRules::Begin(const std::string &path) {
  FBusy.insert(path);
}

// Failures add up for the path until Record clears them, so each pause is at least as long as the
// one before. The file stays unrecorded and comes back through Observe.
int TWatchRules::Postpone(const std::string &path, int64_t nowMs) {
  FBusy.erase(path);
  TRetry &retry = FRetries[path];
  ++retry.Failures;
  const int pause = OutputRetryPauseMs(retry.Failures);
  retry.AtMs = nowMs + pause;
  return pause;
}

void TWatchRules::Record(const TWatchedFile &file, TWatchRecord record) {
  FBusy.erase(file.Path);
  FRetries.erase(file.Path);
  FSeen.erase(file.Path);
  // The size and time are those of `file` as the caller passes it, whatever `record` held. If the
  // file on disk has changed since, the next Observe finds a mismatch and takes it as new.
  record.Size = file.Size;
  record.MTimeNs = file.MTimeNs;
  if (record.Ok && !record.Output.empty()) FOutputs.insert(record.Output);
  FRecords[file.Path] = std::move(record);
}

// Adds to what is already held, replacing records of the same path. The outputs are noted as in
// Record, so that they are not converted themselves after a restart.
void TWatchRules::Restore(const std::map<std::string, TWatchRecord> &records) {
  for (const auto &[path, record] : records) {
    if (record.Ok && !record.Output.empty()) FOutputs.insert(record.Output);
    FRecords[path] = record;
  }
}

int OutputRetryPauseMs(int failures) {
  int pause = FirstRetryPauseMs;
  // Doubles from the second failure on: 2 s, 4 s, 8 s, up to 256 s at the eighth, then 300 s from
  // the ninth. Stopping at the limit also keeps `pause` from overflowing.
  for (int n = 1; n < failures && pause < LongestRetryPauseMs; ++n) pause *= 2;
  return std::min(pause, LongestRetryPauseMs);
}

std::string WatchStatePath(const std::string &outputFolder) {
  std::string folder = outputFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + StateFileName;
}

// One line per record with five tab-separated fields: outcome, size, time, path, and the output or
// the failure message. Just the one that fits the outcome is written.
std::string WatchStateText(const std::map<std::string, TWatchRecord> &records) {
  std::ostringstream text;
  text << StateVersionLine << '\n';
  for (const auto &[path, record] : records)
    text << (record.Ok ? "done" : "failed") << '\t' << record.Size << '\t' << record.MTimeNs << '\t' << Escape(path)
         << '\t' << Escape(record.Ok ? record.Output : record.Message) << '\n';
  return text.str();
}

std::map<std::string, TWatchRecord> ParseWatchState(const std::string &text) {
  std::map<std::string, TWatchRecord> records;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A carriage return inside a name is written escaped, so a bare one here belongs to the line
    // ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitTabs(line);
    // Lines of another shape are skipped rather than failing the whole load. The version line goes
    // the same way: it has a single field.
    if (fields.size() != 5 || (fields[0] != "done" && fields[0] != "failed") || fields[3].empty()) continue;
    TWatchRecord record;
    if (!ParseNumber(fields[1], record.Size) || !ParseNumber(fields[2], record.MTimeNs)) continue;
    record.Ok = fields[0] == "done";
    (record.Ok ? record.Output : record.Message) = Unescape(fields[4]);
    records[Unescape(fields[3])] = std::move(record);
  }
  return records;
}

std::map<std::string, TWatchRecord> LoadWatchState(const std::string &statePath) {
  const std::optional<std::string> text = ReadWholeFile(statePath);
  return text ? ParseWatchState(*text) : std::map<std::string, TWatchRecord>();
}

// The file is read again under the lock and `changed` laid over it, so records another watch saved
// meanwhile survive. The lock must span both the read and the write. The merged records are
// returned, and may hold more than the caller passed in.
std::map<std::string, TWatchRecord> SaveWatchState(const std::string &statePath,
                                                   const std::map<std::string, TWatchRecord> &changed) {
  TFileWriteLock lock(statePath);
  std::map<std::string, TWatchRecord> records = LoadWatchState(statePath);
  for (const auto &[path, record] : changed) records[path] = record;
  WriteFileAtomically(statePath, WatchStateText(records));
  return records;
}

}  // namespace marvo
