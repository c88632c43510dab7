#pragma once

#include <string>
#include <vector>

#include "app/SourceFileRecord.h"

namespace marvo {

// The rows of a running batch that are not converted yet, kept in a file beside the settings so
// that a batch cut short by a crash, a power cut or closing the program can be put back into the
// list at the next start. Each write replaces the file atomically; a batch that ends removes it.
class TBatchJournal {
 public:
  explicit TBatchJournal(std::string path) : FPath(std::move(path)) {}
  // The journal that belongs to a settings file: beside it.
  static TBatchJournal BesideSettings(const std::string &settingsFile);

  const std::string &Path() const { return FPath; }
  // A batch of these rows (in job order) starts. Throws EIniFileException when it cannot be written.
  void Begin(const std::vector<TlvFilesRecord> &rows);
  // Job `job` of the batch needs no putting back any more (converted, or it can never be). Never
  // throws: a journal that cannot be written is no reason to stop a batch.
  void Done(int job);
  // The batch ended: nothing to put back.
  void End();
  // The rows a batch left unconverted, in their order; empty when the last batch ended.
  std::vector<TlvFilesRecord> Unfinished() const;

 private:
  std::string FPath;
};

}  // namespace marvo
