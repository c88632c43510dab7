#pragma once

#include <string>
#include <vector>

namespace marvo {

// Which engine options a file from disk may carry (a queue received from someone else, a profile
// file): only options that set how the output is encoded — codec settings, sizes, rates, filters
// that read nothing. An option that names a file, a library, a device or a protocol (statistics
// and log files, frame-hook plug-ins, extra inputs, foreign formats, filter scripts, filters that
// read or write files) could overwrite the user's files or run code, so a file may not carry it.
// The user's own command line is not asked: it may use every option.
//
// Empty when the option line "NAME=VALUE" may be applied; otherwise why it may not (without the
// option itself, which the caller names with the place it was read from). A filter that reads a
// file (movie, amovie, subtitles, ass) is allowed only when the file is one of `ownSources`.
std::string RefusedEngineOption(const std::string &line, const std::vector<std::string> &ownSources = {});

}  // namespace marvo
