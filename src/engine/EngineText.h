#pragma once

// Texts shared by the engine, the probe and the player.

#include <cstdint>
#include <string>

namespace marvo {

// Microseconds as "hh:mm:ss.zzz" (hours not limited to 24).
std::string FormatDuration(int64_t microseconds);

// The text of a failed file open, by the libraries' error code (a negative AVERROR value).
std::string OpenErrorText(const std::string &fileName, int errorCode);

// Head := the part of Text before the first Separator (all of Text when there is none); with
// removeFromText, Text keeps only the part after it (nothing when there is none).
void SplitFirst(std::string &text, const std::string &separator, bool removeFromText, std::string &head);

}  // namespace marvo
