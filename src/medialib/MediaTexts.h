#pragma once

// Texts shared by the engine, the probe and the player.

#include <cstdint>
#include <string>

namespace marvo {

// Microseconds as "hh:mm:ss.zzz" (hours not limited to 24; below a millisecond is cut).
std::string FormatDuration(int64_t microseconds);

// The text of a failed file open, by the libraries' error code (a negative AVERROR value).
std::string OpenErrorText(const std::string &fileName, int errorCode);

// Today's libraries answer AVERROR_INVALIDDATA both for a file no demuxer recognises and for a
// recognised file whose header is broken. Tells the two apart: a broken header (the format was
// forced, or the file's first bytes select a demuxer) becomes AVERROR(EINVAL); any other
// code is returned unchanged.
int ClassifyOpenError(const std::string &fileName, int errorCode, bool formatForced);

}  // namespace marvo
