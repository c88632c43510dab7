#pragma once

#include <vector>

namespace marvo {

// The room a list has beyond what its columns need, given to the columns that can use it (a list of
// files gives it to the names) in proportion to their widths; the other columns keep theirs.
// `widths` are the columns' own widths (0 for a hidden column), `available` the list's inner width.
// Answers what each column shows beyond its own width: all 0 when there is no room to spare or no
// visible growing column. The extras add up to the spare room exactly.
std::vector<int> ColumnExtras(const std::vector<int> &widths, int available, const std::vector<int> &growing);

// As ColumnExtras, after each visible column is first raised to `least` (what it must show whole,
// such as the longest word of a result column; 0 or missing for no such need). The answer is again
// what each column shows beyond its own width, the raise included; a list too narrow for the raised
// widths scrolls rather than cutting the words.
std::vector<int> FittedExtras(const std::vector<int> &widths, const std::vector<int> &least, int available,
                              const std::vector<int> &growing);

}  // namespace marvo
