/*
 * Builds and frees the template contexts that hold option values; Create starts by releasing the
 * old set, so nothing recorded earlier survives it.
 */
#include "engine/OptionTemplates.h"

#include <new>

extern "C" {
#include <libavutil/opt.h>
}

namespace marvo {

void TOptionTemplates::Create(int swsFlags) {
  Release();
  for (int type = 0; type < MediaTypeCount; ++type) {
    TCodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context) throw std::bad_alloc();
    context->codec_type = static_cast<AVMediaType>(type);
    CodecTemplates[static_cast<size_t>(type)] = std::move(context);
  }
  FormatTemplate.reset(avformat_alloc_context());
  ScalerTemplate.reset(sws_alloc_context());
  // Created() looks at the format template alone, so a missing scaler must drop everything, or a
  // half-made set would count as complete.
  if (!FormatTemplate || !ScalerTemplate) {
    Release();
    throw std::bad_alloc();
  }
  av_opt_set_int(ScalerTemplate.get(), "sws_flags", swsFlags, 0);
}

void TOptionTemplates::Release() {
  RecordedNames.clear();
  PrivateOptions.clear();
  for (TCodecContextPtr &context : CodecTemplates) context.reset();
  FormatTemplate.reset();
  ScalerTemplate.reset();
}

}  // namespace marvo
