#pragma once

#include <string>
#include <vector>

namespace marvo {

// The catalogue in the groups that lists of profiles show: a heading and a range of indices.
struct TProfileGroup {
  std::string Heading;
  int First = 0;
  int Last = 0;  // inclusive
};

const std::vector<TProfileGroup> &ProfileGroups();

}  // namespace marvo
