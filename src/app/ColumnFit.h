#pragma once

#include <vector>

namespace marvo {

// The room a list has beyond what its columns need, given to the columns that can use it (a list of
// files gives it to the names) in proportion to their widths; the other columns keep theirs.
// `widths` are the columns' own widths (0 for a hidden column), `available` the list's inner width.
// Answers what each column shows beyond its own width: all 0 when there is no room to spare or no
// visible growing column. The extras add up to the spare room exactly.
std::vector<int> ColumnExtras(const std::vector<int> &widths, int available, const std::vector<int> &growing);

}  // namespace marvo
