/*
 * Turns the window's batch into a queue, and a loaded queue into a plan of rows to append, without
 * touching the list itself.
 */
#include "app/QueueWindowRules.h"

#include "app/GlobalUnit.h"
#include "app/ProfileChoice.h"
#include "app/SourceFilters.h"
#include "common/Paths.h"

namespace marvo {

std::string QueueFileNameFor(const std::string &chosen) {
  // An empty name stays empty; "batch" becomes "batch.marvoqueue".
  if (chosen.empty() || !ExtractFileExt(chosen).empty()) return chosen;
  return chosen + QueueFileExtension;
}

TQueue QueueOfWindow(const TGlobalObject &global, int profile, const std::string &outputFolder,
                     std::vector<TlvFilesRecord> rows) {
  // Must come first: QueueFromSettings reads the choices from the profile's section.
  TProfileChoice(global).EnsureProfileSection(profile);
  return QueueFromSettings(global.SettingsFile(), profile, outputFolder, std::move(rows));
}

TQueueOpening PlanQueueOpening(const TQueue &queue, const std::function<bool(const std::string &)> &listed) {
  TQueueOpening opening;
  if (queue.Profile == TQueue::RawProfile || !queue.EngineOptions.empty() || !queue.Extension.empty() ||
      queue.TwoPass) {
    // Returns before looking at the items, so the three lists stay empty.
    opening.Refusal = TQueueOpening::TRefusal::CommandLineOnly;
    return opening;
  }
  for (const TlvFilesRecord &item : queue.Items) {
    if (IsSpecialFile(item.SourceFile)) {
      opening.NotRegular.push_back(item.SourceFile);
      continue;
    }
    if (!FileExists(item.SourceFile)) {
      opening.Missing.push_back(item.SourceFile);
      continue;
    }
    // For a source queued twice, the first item's edits win; `listed` knows nothing of rows
    // planned here.
    bool planned = false;
    for (const TlvFilesRecord &row : opening.Rows) planned = planned || row.SourceFile == item.SourceFile;
    if (!planned && !listed(item.SourceFile)) opening.Rows.push_back(item);
  }
  return opening;
}

}  // namespace marvo
