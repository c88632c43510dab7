/*
 * Reads a stream's average bit rate from its statistics tags. A stated rate wins; otherwise the
 * rate is worked out from the byte count and the duration, and 0 is returned when neither way
 * succeeds.
 */
#include "probe/StreamStatistics.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

#include <cstdlib>
#include <string>

#include "probe/CustomAVProbe.h"

namespace marvo {

namespace {

// The plain name is tried before its "-eng" form. The returned text belongs to the dictionary and
// lives no longer than it does.
const char *Tag(const AVDictionary *tags, const std::string &name) {
  for (const std::string &key : {name, name + "-eng"})
    if (const AVDictionaryEntry *entry = av_dict_get(tags, key.c_str(), nullptr, AV_DICT_MATCH_CASE))
      return entry->value;
  return nullptr;
}

// A whole positive number, nothing else; 0 otherwise.
int64_t Count(const char *text) {
  if (!text || *text < '0' || *text > '9') return 0;
  char *end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return *end == '\0' && value > 0 ? value : 0;
}

}  // namespace

int64_t TaggedBitRate(const TCustomAVProbe &probe, int streamIndex) {
  const AVFormatContext *context = probe.FormatContext();
  // The sign is tested first because a negative index would turn into a huge unsigned one.
  if (!context || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context->nb_streams) return 0;
  const AVDictionary *tags = context->streams[streamIndex]->metadata;
  if (const int64_t rate = Count(Tag(tags, "BPS"))) return rate;
  const int64_t bytes = Count(Tag(tags, "NUMBER_OF_BYTES"));
  const char *duration = Tag(tags, "DURATION");
  int64_t durationUs = 0;
  if (bytes <= 0 || !duration || av_parse_time(&durationUs, duration, 1) < 0 || durationUs <= 0) return 0;
  // Bytes times 8 bits times a million microseconds: 1000000 bytes in 8000000 us give 1000000
  // bit/s. Doubles keep the product from overflowing.
  return static_cast<int64_t>(static_cast<double>(bytes) * 8e6 / static_cast<double>(durationUs));
}

}  // namespace marvo
