#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvo {

// One entry of the open dialog's filter list: the text the user sees and its file patterns
// ("*.avi"), the trailing empty pattern of the original lists left out.
struct TSourceFilter {
  std::string Description;
  std::vector<std::string> Patterns;
};

// The filter list in the dialog's order; the first entry is the initial filter and the last one,
// "所有文件 (*.*)", accepts everything.
const std::vector<TSourceFilter> &SourceFilters();

// True when one of the list's patterns, except the catch-all last entry, matches the file's name
// (ignoring case, as the dialog does). A dropped folder contributes only such files.
bool IsAcceptedSourceName(const std::string &fileName);

// A file picked in the dialog or dropped on the list, with its place among the files of that one
// pick or drop (the record's PickIndex).
struct TPickedSource {
  int PickIndex = 0;
  std::string Path;
};

// Which picked paths become rows, in the order given: folders and entries whose attributes cannot
// be read are dropped, and so is a path that `known` already lists or that came earlier in the same
// pick.
std::vector<TPickedSource> SelectNewSources(const std::vector<std::string> &picked,
                                            const std::function<bool(const std::string &)> &known);

// What a drop onto the list adds: files as they are, each folder replaced by the accepted files
// directly inside it (sorted by name); everything else is left out.
std::vector<std::string> ExpandDroppedPaths(const std::vector<std::string> &dropped);

}  // namespace marvo
