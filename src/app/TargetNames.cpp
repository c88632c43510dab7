/*
 * Names the checked rows as one batch, then walks the list again so that each unchecked row is
 * named against the complete checked set.
 */
#include "app/TargetNames.h"

#include "app/OutputNaming.h"

namespace marvo {

TTargetPlan PlanTargets(const TSourceList &list, const std::string &folder, const std::string &suffix) {
  std::vector<std::string> checkedSources;
  for (int row = 0; row < list.Count(); ++row)
    if (list.Row(row).Checked) checkedSources.push_back(list.Row(row).Record.SourceFile);
  const std::vector<std::string> checkedNames = PlanOutputNames(folder, checkedSources, suffix);
  TTargetPlan plan;
  plan.Checked.insert(checkedNames.begin(), checkedNames.end());
  // Moves on checked rows alone, which relies on checkedNames holding one name per checked row in
  // list order.
  size_t next = 0;
  for (int row = 0; row < list.Count(); ++row) {
    const TSourceRow &source = list.Row(row);
    plan.Names.push_back(source.Checked ? checkedNames[next++]
                                        : NewOutputName(folder, source.Record.SourceFile, suffix, plan.Checked));
  }
  return plan;
}

}  // namespace marvo
