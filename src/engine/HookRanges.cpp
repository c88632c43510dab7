/*
 * Turns a comma-separated list of millisecond ranges into microsecond ranges and installs them in
 * the engine. Parsing drops unusable pieces without an error; SetHookRanges does the sorting, so
 * the parsed order need not be by time.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "common/Convert.h"
#include "engine/CustomFFmpeg.h"
#include "engine/TaskOptions.h"

namespace marvo {

namespace {

// Milliseconds of one end of a range; anything that is not a number counts as -1.
int64_t RangeEndMicroseconds(const std::string &text) {
  int64_t ms = -1;
  try {
    ms = StrToInt64(Trim(text));
  } catch (const EConvertError &) {
    ms = -1;
  }
  return ms * 1000;
}

}  // namespace

std::vector<THookRange> ParseHookTimeRanges(const std::string &text) {
  std::string rest = Trim(text);
  std::vector<THookRange> ranges;
  ranges.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), ',')) + 1);
  size_t at = 0;
  for (;;) {
    const size_t comma = rest.find(',', at);
    const std::string piece = Trim(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    const size_t dash = piece.find('-');
    THookRange range;
    range.StartTime = RangeEndMicroseconds(piece.substr(0, dash));
    range.EndTime = dash == std::string::npos ? -1000 : RangeEndMicroseconds(piece.substr(dash + 1));
    // "1000-2000" becomes 1000000 to 2000000 and is kept. "700" has no dash, gets the end -1000
    // and is dropped, as is the reversed "2000-1000".
    if (range.EndTime >= range.StartTime && range.EndTime >= 0) ranges.push_back(range);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return ranges;
}

void SetHookRanges(TCustomFFmpeg &engine, std::vector<THookRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const THookRange &a, const THookRange &b) { return a.EndTime < b.EndTime; });
  // The index is a position in the replaced list, so it must restart with the new one.
  engine.HookRanges = std::move(ranges);
  engine.HookRangeIndex = 0;
}

}  // namespace marvo
