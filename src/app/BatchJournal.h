#pragma once

#include <string>
#include <vector>

#include "app/SourceFileRecord.h"

namespace marvo {

// The rows of a running batch that are not converted yet, kept in a file in the state folder of the
// settings (app/SettingsPlace.h: ~/.local/state/marvovideoconverter for the user's own) so that a
// batch cut short by a crash, a power cut or closing the program can be put back into the list at
// the next start. Each write replaces the file atomically; a batch that ends removes it.
//
// Every running program has a journal of its own ("marvobatch-<pid>.ini"), and owns it while its
// batch runs by a lock on a file beside it (".lock" added), which the system lets go when the
// program ends however it ends. A journal whose owner still runs is another program's live batch:
// it is neither offered nor removed. Only journals left by programs that are gone are offered.
class TBatchJournal {
 public:
  explicit TBatchJournal(std::string path) : FPath(std::move(path)) {}
  ~TBatchJournal();
  TBatchJournal(TBatchJournal &&other) noexcept;
  TBatchJournal &operator=(TBatchJournal &&) = delete;
  TBatchJournal(const TBatchJournal &) = delete;
  TBatchJournal &operator=(const TBatchJournal &) = delete;

  // This program's journal for a settings file: in its state folder.
  static TBatchJournal OfSettings(const std::string &settingsFile);
  // Where earlier versions kept their one journal beside a settings file.
  static std::string EarlierVersionsPath(const std::string &settingsFile);
  // The journals of a settings file whose owner is gone (a crash, a power cut, a closing during a
  // batch), in its state folder and beside the settings file where earlier versions kept them (the
  // older single "marvobatch.ini" among them); in name order.
  static std::vector<std::string> LeftBehind(const std::string &settingsFile);
  // Whether a running program owns the journal at `path` now.
  static bool OwnerRunning(const std::string &path);
  // Removes a journal left behind (and its lock file); one whose owner runs is left alone.
  static void Discard(const std::string &path);

  const std::string &Path() const { return FPath; }
  // A batch of these rows (in job order) starts: the journal is this program's from now until End.
  // Sources are stored by their absolute, canonical names. Throws EIniFileException when it cannot
  // be written.
  void Begin(const std::vector<TlvFilesRecord> &rows);
  // Job `job` of the batch needs no putting back any more (converted, or it can never be). Never
  // throws: a journal that cannot be written is no reason to stop a batch.
  void Done(int job);
  // The batch ended: nothing to put back, and the journal is nobody's.
  void End();
  // The rows a batch left unconverted, in their order; empty when the last batch ended.
  std::vector<TlvFilesRecord> Unfinished() const;

 private:
  void ReleaseOwnership();

  std::string FPath;
  int FLock = -1;  // the lock file's descriptor while this program owns the journal
};

}  // namespace marvo
