#pragma once

// The decisions of a watch folder, apart from the file system and the clock: which files of a scan
// are ready to convert (their size and modification time have stayed the same for the settle
// time), which were dealt with already (a record keyed by path, size and modification time), and
// which files and folders a scan never looks at (hidden names, which take in the converter's own
// partial and claim files and the state file; the output and done folders when they lie inside the
// watched folder; outputs the watch wrote itself).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace marvo {

// A regular file as a scan found it.
struct TWatchedFile {
  std::string Path;  // absolute
  int64_t Size = 0;
  int64_t MTimeNs = 0;  // modification time, nanoseconds since the epoch
};

// What became of a file the watch took.
struct TWatchRecord {
  int64_t Size = 0;
  int64_t MTimeNs = 0;
  bool Ok = false;
  std::string Output;   // when converted
  std::string Message;  // when it failed: why
};

struct TWatchSettings {
  std::string Folder;  // the watched folder, absolute, without a trailing "/"
  bool Recursive = false;
  std::string OutputFolder;  // absolute, without a trailing "/"
  std::string DoneFolder;    // empty: originals stay where they are
  int SettleMs = 5000;
};

class TWatchRules {
 public:
  explicit TWatchRules(TWatchSettings settings);
  const TWatchSettings &Settings() const { return FSettings; }

  // Whether a scan enters this folder (below the watched one): not hidden, not the output or the
  // done folder nor anything under them.
  bool EntersFolder(const std::string &folder) const;
  // Whether a file found by a scan is a candidate at all: not hidden, not an output of the watch.
  bool Considers(const std::string &path) const;

  // Takes a whole scan made at `nowMs` and answers the files that are ready to convert now, in
  // path order. A file is ready once it has been seen with the same size and modification time
  // for the settle time, has no record for that size and time, and is not being converted.
  std::vector<TWatchedFile> Observe(const std::vector<TWatchedFile> &files, int64_t nowMs);
  // Files seen and not yet settled: the caller should scan again soon rather than wait.
  bool Settling() const;
  // The earliest time at which a settling file can be ready, if any.
  std::optional<int64_t> NextReadyAt() const;

  // The file is being converted: no scan hands it out again until its result is recorded.
  void Begin(const std::string &path);
  // The file could not be converted for a fault of the output side (its folder gone, full or
  // closed to us), which says nothing about the file: it is handed out again, unrecorded, after a
  // pause that grows with every such failure in a row. Ends Begin; answers the pause.
  int Postpone(const std::string &path, int64_t nowMs);
  // The result of a file handed out by Observe (also ends Begin and any pause).
  void Record(const TWatchedFile &file, TWatchRecord record);
  const std::map<std::string, TWatchRecord> &Records() const { return FRecords; }
  // Records of an earlier run (they take the place of this run's for the same path).
  void Restore(const std::map<std::string, TWatchRecord> &records);

 private:
  struct TSeen {
    int64_t Size = 0;
    int64_t MTimeNs = 0;
    int64_t SinceMs = 0;
  };
  struct TRetry {
    int Failures = 0;
    int64_t AtMs = 0;
  };
  bool Under(const std::string &path, const std::string &folder) const;
  bool Recorded(const TWatchedFile &file) const;

  TWatchSettings FSettings;
  std::map<std::string, TSeen> FSeen;
  std::set<std::string> FBusy;
  std::map<std::string, TRetry> FRetries;
  std::map<std::string, TWatchRecord> FRecords;
  std::set<std::string> FOutputs;
};

// The pause before the next try of a file after `failures` output-side failures in a row (1 or
// more): short at first, since a folder made again or space freed is soon there, doubling up to a
// limit so that a disk that stays full is not filled anew every few seconds.
int OutputRetryPauseMs(int failures);

// The state file of a watch: ".marvowatch" in the output folder.
std::string WatchStatePath(const std::string &outputFolder);
// The state as text: a version line, then one line per file, fields separated by tabs
// ("done", size, mtime in ns, path, output) or ("failed", size, mtime, path, message). Tabs, line
// breaks and backslashes in paths and messages are written as \t, \n, \r and \\.
std::string WatchStateText(const std::map<std::string, TWatchRecord> &records);
// Lines that are not understood are left out.
std::map<std::string, TWatchRecord> ParseWatchState(const std::string &text);
// Reads the file (a missing one is empty) and merges `changed` into it under the file's write
// lock, so watches of several folders may share an output folder; replaces it atomically. Answers
// the merged records. Throws std::runtime_error when the file cannot be written.
std::map<std::string, TWatchRecord> SaveWatchState(const std::string &statePath,
                                                   const std::map<std::string, TWatchRecord> &changed);
std::map<std::string, TWatchRecord> LoadWatchState(const std::string &statePath);

}  // namespace marvo
