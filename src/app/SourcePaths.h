#pragma once

#include <string>

namespace marvo {

// The one name a source has in the list and in the batch journal: absolute (a relative name is
// taken from the current folder) and canonical (no ".", "..", doubled separators or links in the
// part that exists). A file added once by a relative and once by an absolute name is then one row,
// and a journal read from another folder still finds it. An empty name stays empty.
std::string AbsoluteSourcePath(const std::string &path);

}  // namespace marvo
