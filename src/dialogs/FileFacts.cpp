/*
 * Turns facts about a media file into display text: a shortened path, a length in seconds and the
 * audio codec's name. The functions keep no state and work only on their arguments.
 */
#include "dialogs/FileFacts.h"

#include <algorithm>

#include "common/Format.h"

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
    // For "éab" and a count of 2 the loop stops at "b", byte 3, so both bytes of "é" stay
    // together.
    if (!IsContinuation(static_cast<unsigned char>(text[end])) && seen++ == count) break;
  }
  return text.substr(0, end);
}

std::string Extension(const std::string &path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

}  // namespace

// The two limits are independent, and the two trailing spaces are added only to a shortened path.
std::string ShortenedPath(const std::string &path, size_t longestWhole, size_t kept) {
  if (CharacterCount(path) <= longestWhole) return path;
  return FirstCharacters(path, kept) + ".." + Extension(path) + "  ";
}

std::string SecondsText(int64_t timeUs) {
  // A negative time would put a minus sign into the fraction as well.
  if (timeUs < 0) timeUs = 0;
  // Milliseconds are cut, not rounded, and padded to three digits: 5042900 gives "5.042".
  return Format("%d.%.3d", static_cast<int>(timeUs / 1000000), static_cast<int>(timeUs % 1000000 / 1000));
}

std::string LengthText(int64_t durationUs) {
  return SecondsText(durationUs) + " Second";
}

// "Audio: aac (LC), 48000 Hz" yields "aac (LC)"; only the first marker in the text counts.
std::string AudioCodecFromInfoText(const std::string &infoText) {
  static const std::string marker = "Audio: ";
  const size_t start = infoText.find(marker);
  if (start == std::string::npos) return std::string();
  const size_t first = start + marker.size();
  // The codec's words end at the comma; a line without one is named up to its end.
  const size_t end = infoText.find_first_of(",\r\n", first);
  return infoText.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

}  // namespace marvo
