#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace marvo {

// One entry of the open dialog's filter list: the text the user sees and its file patterns
// ("*.avi"), the trailing empty pattern of the original lists left out.
struct TSourceFilter {
  std::string Description;
  std::vector<std::string> Patterns;
};

// The filter list in the dialog's order: "所有媒体文件" (every extension below, the initial filter),
// the video and the audio collections, one entry per kind of video, then of sound, and last
// "所有文件 (*.*)", which accepts everything.
const std::vector<TSourceFilter> &SourceFilters();

// The patterns an open dialog is given for `filter`: each in lower and in upper case, since the
// desktop's own choosers match patterns case-sensitively ("clip.MP4" from a camera, "clip.mp4").
std::vector<std::string> DialogPatterns(const TSourceFilter &filter);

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
// pick. What is neither a regular file nor a folder (a named pipe, a device, a socket) is dropped
// too, into `notRegular` when given: opening one may wait for ever for a writer.
std::vector<TPickedSource> SelectNewSources(const std::vector<std::string> &picked,
                                            const std::function<bool(const std::string &)> &known,
                                            std::vector<std::string> *notRegular = nullptr);

// True when `path` is a regular file (after links). Never opens it.
bool IsRegularFile(const std::string &path);
// True when `path` exists and is neither a regular file nor a folder (a named pipe, a device, a
// socket): nothing to convert, and an open of it may wait for ever. Never opens it.
bool IsSpecialFile(const std::string &path);

// What a drop onto the list or a name on the command line adds: files as they are, each folder
// replaced by every file in it and in its subfolders (sorted by path; the probe decides which of
// them are media, whatever their names), and the named paths that do not exist, for the message.
struct TNamedPaths {
  std::vector<std::string> Files;
  std::set<std::string> FromFolders;  // the files that were found in a named folder
  std::vector<std::string> Missing;
  std::vector<std::string> NotRegular;  // named paths that are neither a regular file nor a folder
};
TNamedPaths ExpandNamedPaths(const std::vector<std::string> &named);

}  // namespace marvo
