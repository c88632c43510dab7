/*
 * Builds the list of profile groups on the first call and returns the same one ever after, its
 * index ranges inclusive at both ends.
 */
#include "app/ProfileGroups.h"

#include "app/ProfileCatalogue.h"

namespace marvo {

const std::vector<TProfileGroup> &ProfileGroups() {
  static const std::vector<TProfileGroup> groups = {
      {"Devices (fixed bit rates):", 0, SeedProfileCount - 1},
      {"Video at a constant quality, every track kept:", 42, 49},
      {"Audio only:", 50, 53},
      {"Change container only (every stream copied):", 54, ProfileCount - 1},
  };
  return groups;
}

}  // namespace marvo
