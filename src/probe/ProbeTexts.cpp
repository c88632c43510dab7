/*
 * Turns tags, times, sizes and dates into the texts and numbers the probe reports. The functions
 * share no state and signal failure by value: an empty text, or -1 for a file size.
 */
#include "probe/ProbeTexts.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "common/Format.h"

namespace marvo::probe {

std::string Tag(const AVDictionary *metadata, const char *key) {
  const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
  return entry && entry->value ? entry->value : "";
}

std::string FormatSeconds(int64_t microseconds) {
  // Split the magnitude so that a negative time does not print a sign inside the fraction.
  const bool negative = microseconds < 0;
  // Negating after the cast to unsigned keeps the smallest int64 from overflowing.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
  // The fraction is padded to six digits: -21333 splits into 0 and 21333 and prints as
  // "-0.021333".
  return Format("%s%llu.%.6llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude / 1000000),
                static_cast<unsigned long long>(magnitude % 1000000));
}

std::string FormatFileSize(int64_t bytes) {
  // Tested from the largest unit down, so the first match wins: 1536 bytes give "1.50 KB".
  if (bytes > 1073741824) return Format("%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  if (bytes > 1048576) return Format("%.2f MB", static_cast<double>(bytes) / 1048576.0);
  if (bytes > 1024) return Format("%.2f KB", static_cast<double>(bytes) / 1024.0);
  return Format("%lld Byte", static_cast<long long>(bytes));
}

int64_t GetFileSize(const std::string &path) {
  struct stat info;
  // A folder counts as no file, while an empty file gives 0.
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::string FormatLocalTime(int64_t unixSeconds) {
  const time_t time = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (!localtime_r(&time, &local)) return std::string();
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return std::string();
  return text;
}

std::string LimitText(const std::string &text, size_t capacity) {
  if (text.size() <= capacity) return text;
  size_t end = capacity;
  // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // With capacity 4 and two three-byte characters, end moves from 4 back to 3 and the first
  // character stays whole.
  return text.substr(0, end);
}

}  // namespace marvo::probe
