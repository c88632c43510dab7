#pragma once

#include <cstdint>
#include <string>

#include "medialib/MediaTexts.h"

struct AVDictionary;

namespace marvo::probe {

using marvo::FormatDuration;
using marvo::OpenErrorText;

// The value of a metadata tag (keys match without regard to case); empty when absent.
std::string Tag(const AVDictionary *metadata, const char *key);

// Microseconds as seconds with six decimals ("1.429089"); a negative time keeps its sign in
// front ("-0.021333") rather than inside the fraction.
std::string FormatSeconds(int64_t microseconds);

// Bytes in the largest unit the size exceeds: "%.2f GB", "%.2f MB", "%.2f KB" or "%d Byte".
// A size of exactly 1024 is still "1024 Byte": each limit belongs to the lower unit.
std::string FormatFileSize(int64_t bytes);

// Size of a file from its directory entry; -1 when there is none.
int64_t GetFileSize(const std::string &path);

// Seconds since 1970-01-01 UTC as local "yyyy-mm-dd hh:nn:ss".
std::string FormatLocalTime(int64_t unixSeconds);

// Cuts `text` to at most `capacity` bytes without splitting a UTF-8 character.
std::string LimitText(const std::string &text, size_t capacity);

}  // namespace marvo::probe
