/*
 * Walks the text line by line and extends the first line that begins with the key, or appends a
 * new line when none does; empty parameters change nothing.
 */
#include "app/X265Params.h"

namespace marvo {

void AddX265Params(std::string &lines, const std::string &params) {
  if (params.empty()) return;
  constexpr char Key[] = "x265-params=";
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    if (lines.compare(at, sizeof Key - 1, Key) == 0) {
      // A key with no value yet takes no ":" in front: "x265-params=" becomes "x265-params=a=1",
      // while "x265-params=a=1" becomes "x265-params=a=1:b=2".
      const bool bare = end == at + sizeof Key - 1;
      lines.insert(end, (bare ? "" : ":") + params);
      return;
    }
    at = end + 1;
  }
  lines += (lines.empty() ? "" : "\n") + std::string(Key) + params;
}

}  // namespace marvo
