#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/SourceList.h"

namespace marvo {

// What the target column shows: for each row, in list order, the output path a Start pressed now
// would write. Start plans the checked rows in list order, so they are planned first; an unchecked
// row shows the name it would get if it alone were checked as well.
struct TTargetPlan {
  std::vector<std::string> Names;  // one per row
  std::set<std::string> Checked;   // the names of the checked rows, for a row appended later
};

TTargetPlan PlanTargets(const TSourceList &list, const std::string &folder, const std::string &suffix);

}  // namespace marvo
