/*
 * Shortens a path by counting UTF-8 lead bytes, keeping the start and the extension around "..".
 */
#include "common/ShortPath.h"

#include <algorithm>

namespace marvo {

namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

size_t CharacterCount(const std::string &text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string &text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    // Stops at the lead byte after the last wanted character, so that character's continuation
    // bytes are kept.
    if (!IsContinuation(static_cast<unsigned char>(text[end])) && seen++ == count) break;
  }
  return text.substr(0, end);
}

std::string Extension(const std::string &path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

}  // namespace

// With limits 10 and 4, "/v/holiday.mp4" (14 characters) becomes "/v/h...mp4".
std::string ShortPath(const std::string &path, size_t longestWhole, size_t kept) {
  if (CharacterCount(path) <= longestWhole) return path;
  return FirstCharacters(path, kept) + ".." + Extension(path);
}

}  // namespace marvo
