/*
 * Looks up codecs by name in libavcodec; only encoder names pass through the alias table first.
 */
#include "engine/CodecNames.h"

#include <cstring>

namespace marvo {

namespace {

struct TCodecAlias {
  const char *Name;
  const char *Replacement;
};

constexpr TCodecAlias EncoderAliases[] = {
    {"libfaac", "aac"},
};

}  // namespace

const AVCodec *FindCodecByName(const std::string &name, bool encoder) {
  if (name.empty()) return nullptr;
  if (!encoder) return avcodec_find_decoder_by_name(name.c_str());
  const char *lookup = name.c_str();
  // The scan goes on after a match, so a replacement can itself match a later row.
  for (const TCodecAlias &alias : EncoderAliases)
    if (std::strcmp(alias.Name, lookup) == 0) lookup = alias.Replacement;
  return avcodec_find_encoder_by_name(lookup);
}

}  // namespace marvo
