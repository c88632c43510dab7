/*
 * Turns raw probe numbers and descriptions into the short texts and rates that dialogs show. The
 * functions keep no state, and unknown input gives a fixed answer instead of an error: an empty
 * text, 0 or -1, depending on the function.
 */
#include "app/FileFacts.h"

#include <algorithm>

#include "common/Format.h"
#include "common/ShortPath.h"

namespace marvo {

std::string ShortenedPath(const std::string &path, size_t longestWhole, size_t kept) {
  const std::string shortened = ShortPath(path, longestWhole, kept);
  return shortened == path ? path : shortened + "  ";
}

std::string SecondsText(int64_t timeUs) {
  if (timeUs < 0) timeUs = 0;
  // Milliseconds are cut, not rounded, and padded to three digits: 61005900 gives "61.005".
  return Format("%d.%.3d", static_cast<int>(timeUs / 1000000), static_cast<int>(timeUs % 1000000 / 1000));
}

std::string LengthText(int64_t durationUs) {
  return SecondsText(durationUs) + " Second";
}

std::string AudioCodecFromInfoText(const std::string &infoText) {
  static const std::string marker = "Audio: ";
  const size_t start = infoText.find(marker);
  if (start == std::string::npos) return std::string();
  const size_t first = start + marker.size();
  // The codec's words end at the comma; a line without one is named up to its end.
  const size_t end = infoText.find_first_of(",\r\n", first);
  return infoText.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

std::string FrameRateText(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0) return std::string();
  std::string text = Format("%.3f", static_cast<double>(numerator) / denominator);
  while (text.back() == '0') text.pop_back();
  // The point stops the loop above, so zeros before it survive: 30 goes from "30.000" to "30." to
  // "30".
  if (text.back() == '.') text.pop_back();
  return text;
}

int64_t TotalFrames(int numerator, int denominator, int64_t durationUs) {
  if (numerator <= 0 || denominator <= 0 || durationUs <= 0) return -1;
  // Working in double keeps the product from overflowing 64 bits; adding 0.5 rounds. At
  // 30000/1001, ten seconds make 299.7 frames, so 300.
  return static_cast<int64_t>(static_cast<double>(durationUs) * numerator / denominator / 1e6 + 0.5);
}

TShownBitRate ShownBitRate(int streamRate, int containerRate, int64_t fileSize, int64_t durationUs) {
  if (streamRate > 0) return {streamRate, false};
  if (containerRate > 0) return {containerRate, true};
  // 8e6 is 8 bits per byte times a million microseconds per second: 1000000 bytes over 8000000 us
  // give 1000000 bits per second.
  if (fileSize > 0 && durationUs > 0)
    return {static_cast<int64_t>(static_cast<double>(fileSize) * 8e6 / static_cast<double>(durationUs)), true};
  return {0, false};
}

TShownBitRate ShownAudioBitRate(int streamRate, int64_t taggedRate, bool soundOnly, int containerRate, int64_t fileSize,
                                int64_t durationUs) {
  if (streamRate > 0) return {streamRate, false};
  if (taggedRate > 0) return {taggedRate, true};
  // With sound alone, the whole file's rate is close to the sound's; beside a picture it would
  // mostly measure the picture.
  if (soundOnly) return ShownBitRate(0, containerRate, fileSize, durationUs);
  return {0, false};
}

}  // namespace marvo
